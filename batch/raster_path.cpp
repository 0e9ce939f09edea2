#include "batch/raster_output.h"

namespace quorlin {

std::string RasterPathFor(const std::string& csvPath) {
    constexpr std::string_view kCsv = ".csv";
    const std::string_view path = csvPath;
    if (path.ends_with(kCsv)) return std::string(path.substr(0, path.size() - kCsv.size())) + ".tif";
    return csvPath + ".tif";
}

}  // namespace quorlin
