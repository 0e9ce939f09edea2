#pragma once
// Deterministic DEM tiles in the layout of the real files, with smooth terrain, a lake of
// "内水面" cells marked "-9999." and the values printed with two decimals. "gml:" tiles: CR LF,
// tab indentation, the scan order and start point after the tuple list; "jps:" tiles (the older
// encoding): LF, one "<alti>" element per cell after the header.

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
    bool jps = false;           // the older "jps:" encoding instead of "gml:"
    bool jgd = true;            // JGD2011 ("fguuid:jgd2011.bl"); false: the Tokyo datum
    std::string xOrder = "+x";  // the scan order the header names ("+x" or "-x") ...
    std::string yOrder = "-y";  // ... and ("-y" or "+y"); the values are the same stream
    std::int32_t startX = 0;    // the start point: the cells before it are not in the file
    std::int32_t startY = 0;
    std::string type = "10mメッシュ（標高）";  // the <type> text, a label only
};

struct TileFacts {
    std::uint64_t bytes = 0;
    std::uint64_t cells = 0;
    std::uint64_t noDataCells = 0;
};

// Writes the tile to path (replacing it); the same shape always gives the same bytes.
Status WriteTile(const std::string& path, const TileShape& shape, TileFacts& facts);

}  // namespace quorlin::bench
