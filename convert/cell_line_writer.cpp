/*
 * Prepares, once before the walk, the values that cell lines share: the fill text, the zone terms
 * and one entry per column. Zone 0 gets longitude texts, other zones get projection terms.
 */
#include "convert/cell_line_writer.h"

namespace quorlin {

// A skipCount of 2 gives lattice 3, keeping indices 0, 3, 6; widening before the addition avoids
// 32-bit overflow.
WalkTables::WalkTables(const ConversionPlan& plan, std::int32_t skipCount, std::optional<double> fillNoData)
    : plan(plan),
      lowX(plan.header.lowX),
      highX(plan.header.highX),
      highY(plan.header.highY),
      lattice(skipCount > 0 ? std::int64_t{skipCount} + 1 : 1) {
    if (fillNoData) {
        fillsNoData = true;
        fillLength = static_cast<std::size_t>(WriteFixed(fillText, *fillNoData, 2) - fillText);
    }
    if (plan.zone != 0) zoneTerms = PrepareZoneTerms(plan.projection);
    constexpr std::int64_t kMaxTabledColumns = 8192;
    // Testing the order first keeps an empty range from becoming a huge unsigned count below.
    columnsTabled = highX >= lowX && highX - lowX < kMaxTabledColumns;
    if (!columnsTabled) return;
    const auto columns = static_cast<std::size_t>(highX - lowX + 1);
    if (plan.zone == 0) {
        longitudeTexts.resize(columns);
        for (std::size_t i = 0; i < columns; ++i) {
            const double longitude =
                CellCentre(lowX + static_cast<std::int64_t>(i), plan.longitudeStep, plan.longitudeOrigin);
            char text[MaxFixedLength(12)];
            const auto length = static_cast<std::size_t>(WriteFixed(text, longitude, 12) - text);
            LongitudeText& entry = longitudeTexts[i];
            entry.length = 0;
            // An entry left at length 0 makes the writer print that longitude itself.
            if (length <= sizeof entry.text) {
                std::memcpy(entry.text, text, length);
                entry.length = static_cast<std::uint8_t>(length);
            }
        }
    } else {
        columnTerms.resize(columns);
        for (std::size_t i = 0; i < columns; ++i) {
            const double longitude =
                CellCentre(lowX + static_cast<std::int64_t>(i), plan.longitudeStep, plan.longitudeOrigin);
            // Needs zoneTerms, hence their preparation before the early return above.
            columnTerms[i] = PrepareColumnTerms(zoneTerms, DegreesToRadians(longitude));
        }
    }
}

}  // namespace quorlin
