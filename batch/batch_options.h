#pragma once
// What one batch is asked to do, whichever front door asks: the command line fills it from its
// arguments, the dialogs from their lists and their saved output choices. RunBatch
// (batch/batch_run.h) runs it.

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/message_catalogue.h"
#include "common/number_text.h"
#include "common/path_text.h"
#include "settings/settings_file.h"

namespace quorlin {

// TerrainRgb: a 3-band Byte GeoTIFF in EPSG:3857 holding the elevation in its colours;
// MBTiles and Xyz: a Web Mercator pyramid of 256x256 PNG tiles, one file or a folder
// DIR/{z}/{x}/{y}.png with a map page
enum class OutputFormat { Csv, GeoTiff, Cog, TerrainRgb, MBTiles, Xyz };

// How an elevation is packed into the red, green and blue bytes of a terrain tile.
enum class TerrainEncoding { Mapbox, Terrarium, Gsi };

// What a raster of a batch is written with.
struct RasterChoices {
    OutputFormat format = OutputFormat::GeoTiff;  // any but Csv
    std::int32_t zone = 0;                        // 0: the tile's own grid; 1..19: warped into that zone
    double resolution = 0.0;                      // metres of a zone's cells; 0: the tile's cell size
    std::int64_t cacheMb = 64;                    // GDAL's block cache, which bounds a mosaic's memory
    unsigned threads = 1;                         // threads that compress the raster's blocks
    // the elevation of the cells a tile lists without data; none: they stay no-data
    std::optional<double> fillNoData;
    TerrainEncoding encoding = TerrainEncoding::Mapbox;  // terrain formats
    std::int32_t minZoom = 8;                            // the smallest zoom of a pyramid
    // a mosaic may cover more than kMosaicSparseFactor times its tiles' cells
    bool allowSparse = false;
};

// How many times its tiles' cells a mosaic may cover without allowSparse: tiles side by side
// fill it, and a mosaic mostly of no-data is most likely tiles given by mistake.
inline constexpr std::int64_t kMosaicSparseFactor = 16;

struct BatchOptions {
    // files, folders and ZIP archives, converted in this order; "-" is standard input
    std::vector<std::string> inputs;
    std::int32_t zone = 0;       // 0 = "BL", latitude and longitude; 1..19 a plane rectangular zone
    std::int32_t skipCount = 0;  // 0 keeps every cell
    // the elevation of the cells without data; none: they are left out
    std::optional<double> fillNoData;
    OutputFormat format = OutputFormat::Csv;
    std::string outputDir;  // empty: each CSV (or raster) beside its input
    // not empty: all cells in this one CSV, or one mosaic for a raster format; "-" is
    // standard output
    std::string mergePath;
    double resolution = 0.0;    // metres of a raster's cells in a zone; 0: the tile's
    bool allowSparse = false;   // RasterChoices::allowSparse
    std::int32_t cacheMb = 64;  // GDAL's block cache for rasters
    std::int32_t jobs = 0;      // files converted side by side; 0: one per core
    // the settings file with the zone origins; empty: "quorlin.ini" beside the executable
    std::string settingsPath;
    // the settings file as read once for the whole batch; empty: the batch reads settingsPath
    // when a zone is chosen
    std::shared_ptr<const SettingsSnapshot> settings;
    PathStyle pathStyle = PathStyle::Native;
    TerrainEncoding encoding = TerrainEncoding::Mapbox;
    std::int32_t minZoom = 8;
};

inline bool IsRasterFormat(OutputFormat format) { return format != OutputFormat::Csv; }
// The formats that hold elevations as colours in Web Mercator.
inline bool IsTerrainFormat(OutputFormat format) {
    return format == OutputFormat::TerrainRgb || format == OutputFormat::MBTiles || format == OutputFormat::Xyz;
}
// The pyramids, written once from all inputs together.
inline bool IsTilePyramid(OutputFormat format) {
    return format == OutputFormat::MBTiles || format == OutputFormat::Xyz;
}

// Why a fill value cannot be written in `format`: a raster's Float32 cells would hold an
// infinity. Empty when it can, or when there is no fill.
inline std::string FillValueProblem(OutputFormat format, std::optional<double> fill) {
    constexpr double kFloatMax = std::numeric_limits<float>::max();
    if (!IsRasterFormat(format) || !fill || std::fabs(*fill) <= kFloatMax) return {};
    return Format(Tr("the fill value {0} is beyond what a Float32 raster holds: it must be from {1} to {2}"),
                  FormatShortest(*fill), FormatShortest(-kFloatMax), FormatShortest(kFloatMax));
}

// The raster choices of a batch, its rasters compressed on `threads` threads.
inline RasterChoices RasterChoicesOf(const BatchOptions& options, unsigned threads) {
    RasterChoices choices;
    choices.format = options.format;
    choices.zone = options.zone;
    choices.resolution = options.resolution;
    choices.cacheMb = options.cacheMb;
    choices.threads = threads;
    choices.fillNoData = options.fillNoData;
    // sea as 0 m, as the users of Terrain-RGB ask: an image has no cell without a colour
    if (options.format == OutputFormat::TerrainRgb && !choices.fillNoData) choices.fillNoData = 0.0;
    choices.encoding = options.encoding;
    choices.minZoom = options.minZoom;
    choices.allowSparse = options.allowSparse;
    return choices;
}

}  // namespace quorlin
