#pragma once
// A tile's elevations as one grid of floats, north row first and west column first, with
// where its outer edges lie: what a raster is written from. Each cell holds the elevation its
// CSV line prints (as a float), or the no-data value where the CSV has no line.

#include <cstdint>
#include <string>
#include <vector>

#include "common/status.h"
#include "convert/conversion_plan.h"

namespace quorlin {

inline constexpr float kRasterNoData = -9999.0f;

struct ElevationGrid {
    std::int32_t columns = 0;
    std::int32_t rows = 0;
    double westLongitude = 0.0;  // degrees, the west edge of the first column
    double northLatitude = 0.0;  // degrees, the north edge of the first row
    double columnWidth = 0.0;    // degrees, positive
    double rowHeight = 0.0;      // degrees, positive
    float noData = kRasterNoData;
    std::vector<float> values;  // rows * columns
    std::uint64_t cellsWithValue = 0;
    std::int32_t datumIndex = 1;  // 0 when the file names a JGD datum ("fguuid:jgd")
    std::string datumName;        // "fguuid:jgd2011.bl"; empty without the marker
    std::string tileType;         // the "<type>" text; may be empty
};

// The cells a grid held in memory may have without the bytes to list them.
inline constexpr std::uint64_t kGridCellsWithoutBytes = std::uint64_t{1} << 24;

// The most cells a grid of an input of `inputBytes` bytes (0: not known) may have: the cells
// its bytes can list, two bytes a line, beyond kGridCellsWithoutBytes, and never more than
// 2^32 of them.
std::uint64_t GridCellBound(std::uint64_t inputBytes);

// Makes `grid` the grid of the planned tile in the tile's own coordinates (a plan for zone
// 0), every cell noData. Fails with a reason when the tile claims more cells than
// GridCellBound(plan.inputBytes); running out of memory throws std::bad_alloc.
Status ShapeGrid(const ConversionPlan& plan, float noData, ElevationGrid& grid);

// The cell size in metres a tile's "<type>" names ("5mメッシュ（標高）" gives 5); without a
// number there, the one its latitude step comes closest to (0.2 seconds of arc are 5 m).
std::int32_t TileCellSizeMetres(const ElevationGrid& grid);

}  // namespace quorlin
