#pragma once
// The coordinate reference system a raster of a tile is written in: the geographic system the
// tile's file names, and the plane rectangular zones of that datum as EPSG defines them.

#include <cstdint>
#include <string>
#include <string_view>

#include "common/result.h"

namespace quorlin {

struct RasterCrs {
    int epsg = 0;          // 0: a geographic CRS on GRS80 of its own, named `name`
    std::string name;      // "JGD2011"; for epsg 0 what the file names ("fguuid:jgd2024.bl")
    std::string datumKey;  // "jgd2011", "jgd2000", "tokyo", or the file's own word
    std::string warning;   // not empty: the user must hear how the datum was written
};

// "fguuid:jgd2011.bl" is JGD2011 (EPSG:6668), "fguuid:jgd2000.bl" JGD2000 (EPSG:4612), a file
// without "fguuid:jgd" (datumIndex 1) the Tokyo datum on Bessel (EPSG:4301). Another JGD
// datum, which PROJ of this build does not know, gets a GRS80 geographic CRS named after it,
// with a warning, never another datum's code.
RasterCrs TileCrs(std::int32_t datumIndex, std::string_view datumName);

// The EPSG code of plane rectangular zone 1..19 of the CRS's datum (JGD2011 6669-6687,
// JGD2000 2443-2461, Tokyo 30161-30179), or why there is none.
Result<int> ZoneEpsg(const RasterCrs& crs, std::int32_t zone);

}  // namespace quorlin
