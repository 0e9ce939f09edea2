#include "convert/elevation_grid.h"

#include <cmath>
#include <string_view>

#include "common/message_catalogue.h"
#include "common/number_text.h"

namespace quorlin {
namespace {

// Where the raster's first column or row begins along one axis: at the edge of the cell
// with index `first`, on the side away from the step when `fromFar` (a step towards the
// raster's start), or at the bound itself when the limits start at index 0, so that a
// raster of the usual tile spans its bounds exactly.
double GridEdge(std::int32_t low, std::int64_t first, bool fromFar, double step, double origin, double bound) {
    if (low == 0) return bound;
    return origin + static_cast<double>(fromFar ? first + 1 : first) * step;
}

}  // namespace

Status ShapeGrid(const ConversionPlan& plan, float noData, ElevationGrid& grid) {
    grid = ElevationGrid{};
    const GridHeader& header = plan.header;
    grid.columns = plan.columnCount;
    grid.rows = plan.rowCount;
    grid.noData = noData;
    grid.columnWidth = std::fabs(plan.longitudeStep);
    grid.rowHeight = std::fabs(plan.latitudeStep);
    // listed from the east, the raster's first column is the file's last; listed from the
    // south, its first row is the file's last
    grid.westLongitude = plan.longitudeStep < 0 ? GridEdge(header.lowX, header.highX, true, plan.longitudeStep,
                                                           plan.longitudeOrigin, header.westBoundLongitude)
                                                : GridEdge(header.lowX, header.lowX, false, plan.longitudeStep,
                                                           plan.longitudeOrigin, header.westBoundLongitude);
    grid.northLatitude = plan.latitudeStep < 0 ? GridEdge(header.lowY, header.lowY, false, plan.latitudeStep,
                                                          plan.latitudeOrigin, header.northBoundLatitude)
                                               : GridEdge(header.lowY, header.highY, true, plan.latitudeStep,
                                                          plan.latitudeOrigin, header.northBoundLatitude);
    grid.datumIndex = plan.datumIndex;
    grid.datumName = plan.datumName;
    grid.tileType = plan.tileType;
    // beyond what a raster of this program is written from in memory (16 GiB of floats); the
    // limits of a damaged file can claim far more than any allocation can give
    const std::uint64_t cellCount = static_cast<std::uint64_t>(grid.columns) * static_cast<std::uint64_t>(grid.rows);
    if (cellCount > (std::uint64_t{1} << 32)) {
        return Status::Failure(Format(Tr("a grid of {0} x {1} cells is too large for a raster"),
                                      FormatInt(grid.columns), FormatInt(grid.rows)));
    }
    grid.values.assign(static_cast<std::size_t>(cellCount), noData);
    return Status::Success();
}

std::int32_t TileCellSizeMetres(const ElevationGrid& grid) {
    const std::string_view type = grid.tileType;
    const std::size_t digit = type.find_first_of("0123456789");
    if (digit != std::string_view::npos) {
        const std::int32_t named = ParseLeadingInt(type.substr(digit));
        if (named > 0) return named;
    }
    // the tiles' steps are 0.2 (5 m), 0.4 (10 m) and 0.04 (1 m) seconds of arc
    const double metres = grid.rowHeight * 3600.0 / 0.04;
    return metres < 1.5 ? 1 : static_cast<std::int32_t>(std::lround(metres));
}

}  // namespace quorlin
