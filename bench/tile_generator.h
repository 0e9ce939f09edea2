#pragma once
// Deterministic "gml:" DEM tiles in the layout of the real files (CR LF, tab indentation, the
// scan order and start point after the tuple list), with smooth terrain, a lake of "内水面"
// cells marked "-9999." and the values printed with two decimals.

#include <cstdint>
#include <string>

#include "common/status.h"

namespace quorlin::bench {

struct TileShape {
    std::int32_t columns = 0;
    std::int32_t rows = 0;
    std::string lowerCorner;  // "latitude longitude" of the south-west corner, degrees
    std::string upperCorner;  // "latitude longitude" of the north-east corner, degrees
    std::string mesh;         // the mesh code the header names
    std::uint32_t seed = 1;
};

struct TileFacts {
    std::uint64_t bytes = 0;
    std::uint64_t cells = 0;
    std::uint64_t noDataCells = 0;
};

// Writes the tile to path (replacing it); the same shape always gives the same bytes.
Status WriteGmlTile(const std::string& path, const TileShape& shape, TileFacts& facts);

}  // namespace quorlin::bench
