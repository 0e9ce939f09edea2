/*
 * Derives a raster's path from its CSV's by swapping the extension.
 */
#include "batch/raster_output.h"

namespace quorlin {

std::string RasterPathFor(const std::string& csvPath, OutputFormat format) {
    constexpr std::string_view kCsv = ".csv";
    const std::string_view path = csvPath;
    const char* extension = format == OutputFormat::MBTiles ? ".mbtiles" : ".tif";
    if (path.ends_with(kCsv)) return std::string(path.substr(0, path.size() - kCsv.size())) + extension;
    // The match is case-sensitive: "a.CSV" ends up here and becomes "a.CSV.tif".
    return csvPath + extension;
}

}  // namespace quorlin
