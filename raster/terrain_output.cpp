/*
 * Picks a writer by output format and takes a raster through it into Web Mercator. The RGB GeoTIFF
 * is made here in two stages: the source is warped into a temporary file of elevations, which is
 * then read strip by strip, coloured and written. The tile formats share one pyramid writer and
 * differ in the sink that receives the tiles. On each path the commit comes last, and a failure
 * returns before reaching it.
 */
#include "raster/terrain_output.h"

#include <ogr_srs_api.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "common/message_catalogue.h"
#include "common/number_text.h"
#include "convert/output_file.h"
#include "raster/gdal_handles.h"
#include "raster/mercator_warp.h"
#include "raster/terrain_encoding.h"
#include "raster/tile_pyramid.h"
#include "raster/tile_sinks.h"

namespace quorlin {
namespace {

Status WriteTerrainRgb(GDALDatasetH source, float noData, const RasterChoices& choices, double metres,
                       const std::string& path, WriteProgress* progress) {
    const TerrainEncoding encoding = TerrainEncoding::Mapbox;
    const double fill = choices.fillNoData.value_or(0.0);
    // Encoded ahead of the warp, so a fill value that the encoding cannot hold fails at once and
    // not after the long work.
    const std::optional<TerrainColour> fillColour = EncodeElevation(encoding, fill);
    if (!fillColour) return Status::Failure(OutOfEncodingReason(encoding, fill));
    MercatorBounds bounds;
    if (Status s = MercatorBoundsOf(source, bounds); !s.ok()) return s;
    MercatorBounds extent;
    // Edges move outward to multiples of the cell size, which keeps the whole input inside. With
    // 10 m cells, west 1234 becomes 1230 and east 1261 becomes 1270, which makes four columns.
    extent.west = std::floor(bounds.west / metres) * metres;
    extent.south = std::floor(bounds.south / metres) * metres;
    extent.east = std::ceil(bounds.east / metres) * metres;
    extent.north = std::ceil(bounds.north / metres) * metres;
    // The quotient is whole but for floating-point error, so it is rounded; a plain cast would
    // lose a column if it came out as 3.9999.
    const auto columns = static_cast<std::int64_t>(std::llround((extent.east - extent.west) / metres));
    const auto rows = static_cast<std::int64_t>(std::llround((extent.north - extent.south) / metres));
    // GDAL takes raster sizes as int, and the casts further down rely on this check.
    if (columns > 2147483647 || rows > 2147483647) return Status::Failure(Tr("the mosaic would be too large"));
    // Declared before the dataset that is opened on it, so that on an early return the dataset
    // closes first. `out` and `output` below keep the same order.
    AtomicOutputPath warped;
    if (Status s = warped.Create(path + ".warp.tif"); !s.ok()) return s;
    if (Status s = WarpIntoMercator(source, noData, extent, columns, rows, choices, warped.TempPath(), path); !s.ok()) {
        return s;
    }
    gdal::Quiet quiet;
    const std::string cannot = Format(Tr("cannot write {0}"), path);
    gdal::Dataset input(GDALOpen(warped.TempPath().c_str(), GA_ReadOnly));
    if (!input) return quiet.Failure(cannot);
    AtomicOutputPath out;
    if (Status s = out.Create(path); !s.ok()) return s;
    GDALDriverH driver = GDALGetDriverByName("GTiff");
    if (driver == nullptr) return Status::Failure(Format(Tr("GDAL has no {0} driver"), "GTiff"));
    gdal::StringList options;
    for (const char* option :
         {"TILED=YES", "COMPRESS=DEFLATE", "PHOTOMETRIC=RGB", "INTERLEAVE=PIXEL", "BIGTIFF=IF_SAFER"}) {
        options.Add(option);
    }
    if (choices.threads > 1) options.Add("NUM_THREADS=" + FormatInt(choices.threads));
    gdal::Dataset output(GDALCreate(driver, out.TempPath().c_str(), static_cast<int>(columns), static_cast<int>(rows),
                                    3, GDT_Byte, options.get()));
    if (!output) return quiet.Failure(cannot);
    double transform[6] = {};
    // The georeference is copied from the warped file, not worked out again, so both rasters lie
    // on the same grid.
    GDALGetGeoTransform(input.get(), transform);
    GDALSetGeoTransform(output.get(), transform);
    GDALSetSpatialRef(output.get(), GDALGetSpatialRef(input.get()));
    // a strip of block rows at a time: the memory of one strip, whatever the raster's size
    constexpr int kStrip = 256;
    std::vector<float> cells;
    std::vector<std::uint8_t> pixels;
    GDALRasterBandH band = GDALGetRasterBand(input.get(), 1);
    const int width = static_cast<int>(columns);
    for (int top = 0; top < rows; top += kStrip) {
        // Asked before each strip, so the share starts at 0 and stays below 1, and an interruption
        // takes effect within one strip. The warp before this loop reports nothing here.
        if (progress != nullptr && !progress->Written(static_cast<double>(top) / static_cast<double>(rows))) {
            return Status::Failure(Tr("not written, since the batch was interrupted"));
        }
        // The last strip may be shorter: 600 rows go as 256, 256 and 88.
        const int height = std::min<int>(kStrip, static_cast<int>(rows) - top);
        cells.resize(static_cast<std::size_t>(width) * height);
        pixels.resize(cells.size() * 3);
        if (GDALRasterIO(band, GF_Read, 0, top, width, height, cells.data(), width, height, GDT_Float32, 0, 0) !=
            CE_None) {
            return quiet.Failure(cannot);
        }
        for (std::size_t i = 0; i < cells.size(); ++i) {
            // The fill stands in only for cells equal to noData. A real elevation outside the
            // encoding fails the whole raster and is not replaced.
            std::optional<TerrainColour> colour = cells[i] == noData ? fillColour : EncodeElevation(encoding, cells[i]);
            if (!colour) return Status::Failure(OutOfEncodingReason(encoding, cells[i]));
            pixels[i * 3] = colour->red;
            pixels[i * 3 + 1] = colour->green;
            pixels[i * 3 + 2] = colour->blue;
        }
        int bands[3] = {1, 2, 3};
        // The steps of 3 bytes per pixel, three widths per line and 1 per band describe
        // interleaved bytes: green of cell 5 comes from byte 5 * 3 + 1 = 16.
        if (GDALDatasetRasterIO(output.get(), GF_Write, 0, top, width, height, pixels.data(), width, height, GDT_Byte,
                                3, bands, 3, static_cast<int>(columns) * 3, 1) != CE_None) {
            return quiet.Failure(cannot);
        }
    }
    // Closing the dataset makes GDAL write the blocks it still caches, so an error may show only
    // now. It has to be looked for before the commit.
    output.reset();
    if (quiet.Failed()) return quiet.Failure(cannot);
    return out.Commit();
}

}  // namespace

Status WriteTerrainOutput(GDALDatasetH source, float noData, const RasterChoices& choices, double metres,
                          const std::string& path, std::string& warning, WriteProgress* progress) {
    // Formats other than this one and MBTiles end in the folder branch, so callers must pass a
    // terrain format.
    if (choices.format == OutputFormat::TerrainRgb) {
        return WriteTerrainRgb(source, noData, choices, metres, path, progress);
    }
    const std::int32_t maxZoom = MaxZoomForCellSize(metres);
    PyramidFacts facts;
    if (choices.format == OutputFormat::MBTiles) {
        MBTilesFile file;
        if (Status s = file.Create(path); !s.ok()) return s;
        // Fills `facts` while it feeds the sink, so the commit, which needs them, can only follow.
        if (Status s = WriteTilePyramid(source, noData, choices, maxZoom, path, file, facts, progress); !s.ok())
            return s;
        return file.Commit(facts, choices.encoding);
    }
    // TerrainOutputProblem makes the same test before the inputs are read; the folder may have
    // changed since then.
    if (const std::string why = PyramidFolderProblem(path); !why.empty()) {
        return Status::Failure(Format(Tr("cannot write the tiles into {0}: {1}"), path, why));
    }
    TileFolder folder;
    if (Status s = folder.Create(path); !s.ok()) return s;
    if (Status s = WriteTilePyramid(source, noData, choices, maxZoom, path, folder, facts, progress); !s.ok()) return s;
    // Only this commit is given `warning`; the other two formats leave it untouched.
    return folder.Commit(facts, choices.encoding, warning);
}

std::string TerrainOutputProblem(const RasterChoices& choices, const std::string& path) {
    if (choices.format != OutputFormat::Xyz) return {};
    if (const std::string why = PyramidFolderProblem(path); !why.empty()) {
        return Format(Tr("cannot write the tiles into {0}: {1}"), path, why);
    }
    return {};
}

}  // namespace quorlin
