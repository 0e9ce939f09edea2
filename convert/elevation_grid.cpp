#include "convert/elevation_grid.h"

#include <algorithm>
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

// The cell size in metres the "<type>" text names ("5mメッシュ（標高）" gives 5); 0 without one.
std::int32_t TypeCellSizeMetres(std::string_view type) {
    const std::size_t digit = type.find_first_of("0123456789");
    if (digit == std::string_view::npos) return 0;
    return std::max(0, ParseLeadingInt(type.substr(digit)));
}

}  // namespace

std::uint64_t GridCellBound(std::uint64_t inputBytes) {
    return kGridCellsWithoutBytes + std::min<std::uint64_t>(inputBytes / 2, std::uint64_t{1} << 32);
}

Status ShapeGrid(const ConversionPlan& plan, float noData, ElevationGrid& grid) {
    grid = ElevationGrid{};
    const GridHeader& header = plan.header;
    grid.columns = plan.columnCount;
    grid.rows = plan.rowCount;
    grid.noData = noData;
    grid.columnWidth = std::fabs(plan.longitudeStep);
    grid.rowHeight = std::fabs(plan.latitudeStep);
    // listed from the east, the raster's first column is the file's last; listed from the
    // south, its first row is the file's last. Corners given the wrong way round turn the
    // steps, so the CSV's cells run from the lower corner away from the upper one: the
    // raster's west and north edges are the smaller longitude and the larger latitude
    const double west = std::min(header.westBoundLongitude, header.eastBoundLongitude);
    const double north = std::max(header.northBoundLatitude, header.southBoundLatitude);
    grid.westLongitude =
        plan.longitudeStep < 0
            ? GridEdge(header.lowX, header.highX, true, plan.longitudeStep, plan.longitudeOrigin, west)
            : GridEdge(header.lowX, header.lowX, false, plan.longitudeStep, plan.longitudeOrigin, west);
    grid.northLatitude = plan.latitudeStep < 0
                             ? GridEdge(header.lowY, header.lowY, false, plan.latitudeStep, plan.latitudeOrigin, north)
                             : GridEdge(header.lowY, header.highY, true, plan.latitudeStep, plan.latitudeOrigin, north);
    grid.datumIndex = plan.datumIndex;
    grid.datumName = plan.datumName;
    grid.tileType = plan.tileType;
    // the grid is held whole before the first line is read, so the limits a file claims are
    // held to what its bytes can list: every listed cell takes a line of at least two bytes.
    // Cells it never lists are no-data, and a tile may list only some of its grid, so a grid
    // up to kGridCellsWithoutBytes needs no bytes at all (20 times the 1125 x 750 cells of a
    // 10 m tile); a damaged or hostile file can claim billions of cells in a kilobyte
    const std::uint64_t cellCount = static_cast<std::uint64_t>(grid.columns) * static_cast<std::uint64_t>(grid.rows);
    if (cellCount > GridCellBound(plan.inputBytes)) {
        const std::string columns = FormatInt(grid.columns);
        const std::string rows = FormatInt(grid.rows);
        if (plan.inputBytes == 0) {
            return Status::Failure(Format(Tr("a grid of {0} x {1} cells is too large for a raster"), columns, rows));
        }
        return Status::Failure(Format(Tr("a grid of {0} x {1} cells is more cells than a file of {2} bytes can hold"),
                                      columns, rows, FormatInt(static_cast<std::int64_t>(plan.inputBytes))));
    }
    // a raster's cells in a zone take the size the type names: cells of another size by far
    // would be warped into a raster of their size over the type's, squared, times the cells
    if (const std::int32_t named = TypeCellSizeMetres(grid.tileType); named > 0) {
        const double metres = std::max(grid.rowHeight, grid.columnWidth) * 3600.0 / 0.04;
        constexpr double kCellSizeRatio = 16.0;
        if (metres > named * kCellSizeRatio || metres * kCellSizeRatio < named) {
            std::string about;
            AppendFixed(about, metres, metres < 10 ? 2 : 0);
            return Status::Failure(Format(Tr("its bounds make cells of about {0} m, but its type names {1} m cells: "
                                             "its bounds disagree with its cell count"),
                                          about, FormatInt(named)));
        }
    }
    grid.values.assign(static_cast<std::size_t>(cellCount), noData);
    return Status::Success();
}

std::int32_t TileCellSizeMetres(const ElevationGrid& grid) {
    if (const std::int32_t named = TypeCellSizeMetres(grid.tileType); named > 0) return named;
    // the tiles' steps are 0.2 (5 m), 0.4 (10 m) and 0.04 (1 m) seconds of arc
    const double metres = grid.rowHeight * 3600.0 / 0.04;
    return metres < 1.5 ? 1 : static_cast<std::int32_t>(std::lround(metres));
}

}  // namespace quorlin
