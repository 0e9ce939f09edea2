#pragma once
// A tile's elevations as one grid of floats, north row first and west column first, with
// where its outer edges lie: what a raster is written from. Each cell holds the elevation its
// CSV line prints (as a float), or the no-data value where the CSV has no line.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/result.h"
#include "convert/conversion.h"
#include "convert/converter.h"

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

// Walks the elevation lines of an opened, planned input into a grid (every cell: rasters are
// not thinned). Cells the file lists outside its grid limits are left out, as they lie
// outside the raster. A plan for zone 0: the grid stays in the file's own coordinates. With
// fillNoData, a listed cell without data holds that elevation, as its CSV line would; cells
// the file never lists stay noData.
Result<ElevationGrid> WalkElevationGrid(DemInputFile& input, const ConversionPlan& plan, float noData,
                                        std::optional<double> fillNoData = std::nullopt);

// The grid of one tile from its source (read twice: header, then the walk).
Result<ElevationGrid> ReadElevationGrid(DemSource& source, float noData,
                                        std::optional<double> fillNoData = std::nullopt);

// The cell size in metres a tile's "<type>" names ("5mメッシュ（標高）" gives 5); without a
// number there, the one its latitude step comes closest to (0.2 seconds of arc are 5 m).
std::int32_t TileCellSizeMetres(const ElevationGrid& grid);

}  // namespace quorlin
