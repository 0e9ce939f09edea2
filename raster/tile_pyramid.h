#pragma once
// A Web Mercator pyramid of 256 x 256 terrain tiles: the largest zoom warped from the inputs
// once, and each smaller zoom made from the one above it, tile by tile in a fixed order (the
// four children of a tile before the tile, west before east, north before south), so that no
// more than the children of one tile per zoom are held at a time, however large the area.

#include <gdal.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "batch/batch_options.h"
#include "common/read_progress.h"
#include "common/result.h"
#include "common/status.h"
#include "raster/mercator_warp.h"

namespace quorlin {

inline constexpr std::int32_t kTileCells = 256;
inline constexpr std::int32_t kMaxTileZoom = 24;

// The zoom whose cells come nearest to `metres` at the equator: 5 m gives 15, 10 m 14, 1 m 17.
std::int32_t MaxZoomForCellSize(double metres);

// The tiles of one zoom that an extent touches; x grows east, y south, from 0 at the
// north-west corner of the world.
struct TileRange {
    std::int32_t zoom = 0;
    std::int64_t firstX = 0;
    std::int64_t firstY = 0;
    std::int64_t lastX = -1;
    std::int64_t lastY = -1;
    bool Holds(std::int64_t x, std::int64_t y) const { return x >= firstX && x <= lastX && y >= firstY && y <= lastY; }
};
TileRange TilesCovering(const MercatorBounds& bounds, std::int32_t zoom);
// The extent of tile (x, y) of `zoom`, metres of EPSG:3857.
MercatorBounds TileBounds(std::int32_t zoom, std::int64_t x, std::int64_t y);

// One tile's cells, north row first, as a PNG of the encoding: RGBA with the cells equal to
// `noData` transparent, or for gsi, whose rule has a colour of its own for them, RGB with
// that colour. Fails with the reason when a cell is out of the encoding's reach.
Result<std::string> TerrainTilePng(const std::vector<float>& cells, float noData, TerrainEncoding encoding);

// Where the tiles of a pyramid go; Put may be called from several threads at once.
class TileSink {
public:
    virtual ~TileSink() = default;
    virtual Status Put(std::int32_t zoom, std::int64_t x, std::int64_t y, std::string_view png) = 0;
};

struct PyramidFacts {
    std::int32_t minZoom = 0;
    std::int32_t maxZoom = 0;
    MercatorBounds bounds;  // of the inputs
    std::uint64_t tiles = 0;
};

// Writes the pyramid of `source` (any CRS GDAL can warp from) from `maxZoom` down to
// choices.minZoom into `sink`: tiles no input reaches are left out. The warped largest zoom
// goes to a hidden file beside `finalPath`, removed when done. `progress` (may be null) hears
// the share of the tiles made; a false from it ends the writing with a reason.
Status WriteTilePyramid(GDALDatasetH source, float noData, const RasterChoices& choices, std::int32_t maxZoom,
                        const std::string& finalPath, TileSink& sink, PyramidFacts& facts, WriteProgress* progress);

}  // namespace quorlin
