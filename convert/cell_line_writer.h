#pragma once
// The CSV line of one grid cell: where the cell lies, whether it survives the skip and the
// no-data rules, and its coordinates and elevation as text. The walk places each value on
// the grid; this writer turns the value into its line. Several writers may share one
// WalkTables and run on different threads: the tables are only read once they are made.

#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>
#include <vector>

#include "common/number_text.h"
#include "convert/conversion_plan.h"
#include "geodesy/projection.h"

namespace quorlin {

// The centre of the cell with this index along one axis, degrees. The walk and the plan's
// range test use this one expression, so both see the same rounding.
inline double CellCentre(std::int64_t index, double step, double origin) {
    return static_cast<double>(index) * step + step * 0.5 + origin;
}

// Where the next value of the walk lies. 64-bit indices: a limit at the end of the 32-bit
// range must not wrap on the advance.
struct GridCursor {
    std::int64_t column = 0;
    std::int64_t row = 0;
    // the row grows only after the wrap test
    void Advance(std::int64_t lowX, std::int64_t highX) {
        ++column;
        if (column > highX) column = lowX;
        if (column == lowX) ++row;
    }
};

// The elevation of one value text, as the CSV line gives it.
struct CellValue {
    bool plain = false;           // a plain "145.30", which the line copies as it stands
    std::int64_t hundredths = 0;  // plain only
    double elevation = 0.0;       // otherwise: metres, printed with two decimals
};

// False when the text gives the cell no elevation: a no-data mark ("-9999.", "-9999.00"),
// -999 or below, or no finite number.
inline bool ReadCellValue(std::string_view value, CellValue& cell) {
    cell.plain = ParseTwoDecimalText(value, cell.hundredths);
    if (cell.plain) [[likely]]
        return cell.hundredths > -99900;
    if (value == "-9999." || value == "-9999.00") return false;
    cell.elevation = ParseLeadingDouble(value);
    // NaN fails the comparison; an infinity is no elevation either
    return cell.elevation > -999.0 && std::isfinite(cell.elevation);
}

// What depends on the file or on a column alone, made once before the walk.
struct WalkTables {
    // fillNoData: the elevation that a cell without data is written with, or none to leave
    // such cells out
    WalkTables(const ConversionPlan& plan, std::int32_t skipCount, std::optional<double> fillNoData = std::nullopt);

    const ConversionPlan& plan;
    std::int64_t lowX = 0;
    std::int64_t highX = 0;
    std::int64_t highY = 0;
    std::int64_t lattice = 1;  // a kept cell's column and row are multiples of this
    ZoneTerms zoneTerms;       // zones only

    // the elevation text of a cell without data, printed once; written only when fillsNoData
    bool fillsNoData = false;
    char fillText[MaxFixedLength(2)];
    std::size_t fillLength = 0;

    // per column from lowX, for grids of a width that keeps these tables small: the
    // longitude's text ("BL"), or a zone's column terms
    struct LongitudeText {
        char text[23];
        std::uint8_t length;  // 0 when the text is too long for the table (a huge longitude)
    };
    bool columnsTabled = false;
    std::vector<LongitudeText> longitudeTexts;
    std::vector<ColumnTerms> columnTerms;
};

// Writes cell lines; one per thread. It keeps the text of the latitude ("BL") or the
// projection terms (zones) of the row it last wrote, which every cell of a row shares.
class CellLineWriter {
public:
    explicit CellLineWriter(const WalkTables& tables) : tables_(tables), plan_(tables.plan) {}

    // Writes the line of the cell at (row, column) with this value text at `at`, which has
    // room for kMaxCsvLineLength bytes, and returns its end; returns `at` itself when the
    // cell is not written (skipped, a coordinate that is not finite, or without data and no
    // fill elevation). A cell without data is one with no value, the no-data text, or an
    // elevation of -999 or below. A plain "145.30" (plain, with its hundredths) is copied as
    // it stands; any other text goes through the lenient reading and the printing, which give
    // the same bytes for a plain one.
    char* Write(char* at, std::int64_t row, std::int64_t column, std::string_view value, bool hasValue) {
        const std::int64_t lattice = tables_.lattice;
        if (lattice != 1 && (column % lattice != 0 || row % lattice != 0)) return at;
        // the text copied as the elevation; null when the elevation is printed
        std::string_view copied;
        double elevation = 0.0;
        CellValue cell;
        // the branch of cells without data stays off the path of a cell with data, so that
        // the fill costs the usual cell nothing (even a sea tile spends its time on the others)
        if (!hasValue || !ReadCellValue(value, cell)) [[unlikely]] {
            if (!tables_.fillsNoData) return at;
            copied = FillText();
        } else if (cell.plain) {
            copied = value;
        } else {
            elevation = cell.elevation;
        }
        const double latitude = CellCentre(row, plan_.latitudeStep, plan_.latitudeOrigin);
        // a start column outside the limits lies outside the tables
        const bool tabled = tables_.columnsTabled && column >= tables_.lowX && column <= tables_.highX;
        const auto slot = static_cast<std::size_t>(column - tables_.lowX);
        char* const start = at;
        if (plan_.zone == 0) {
            if (!rowKnown_ || row_ != row) {
                latitudeLength_ = static_cast<std::size_t>(WriteFixed(latitudeText_, latitude, 12) - latitudeText_);
                row_ = row;
                rowKnown_ = true;
            }
            std::memcpy(at, latitudeText_, latitudeLength_);
            at += latitudeLength_;
            *at++ = ',';
            if (tabled && tables_.longitudeTexts[slot].length != 0) {
                const WalkTables::LongitudeText& cached = tables_.longitudeTexts[slot];
                std::memcpy(at, cached.text, sizeof cached.text);
                at += cached.length;
            } else {
                at = WriteFixed(at, CellCentre(column, plan_.longitudeStep, plan_.longitudeOrigin), 12);
            }
        } else {
            if (!rowKnown_ || row_ != row) {
                rowTerms_ = PrepareRowTerms(tables_.zoneTerms, DegreesToRadians(latitude));
                row_ = row;
                rowKnown_ = true;
            }
            double y = 0.0;
            double x = 0.0;
            if (tabled) {
                ProjectCell(tables_.zoneTerms, rowTerms_, tables_.columnTerms[slot], x, y);
            } else {
                const double longitude = CellCentre(column, plan_.longitudeStep, plan_.longitudeOrigin);
                ProjectCell(tables_.zoneTerms, rowTerms_,
                            PrepareColumnTerms(tables_.zoneTerms, DegreesToRadians(longitude)), x, y);
            }
            if (!std::isfinite(y) || !std::isfinite(x)) return start;
            at = WriteFixed(at, y, 12);
            *at++ = ',';
            at = WriteFixed(at, x, 12);
        }
        *at++ = ',';
        if (copied.data() != nullptr) {
            std::memcpy(at, copied.data(), copied.size());
            at += copied.size();
        } else {
            at = WriteFixed(at, elevation, 2);
        }
        *at++ = '\r';
        *at++ = '\n';
        return at;
    }

private:
    std::string_view FillText() const { return {tables_.fillText, tables_.fillLength}; }

    const WalkTables& tables_;
    const ConversionPlan& plan_;
    bool rowKnown_ = false;
    std::int64_t row_ = 0;
    char latitudeText_[MaxFixedLength(12)];
    std::size_t latitudeLength_ = 0;
    RowTerms rowTerms_;
};

}  // namespace quorlin
