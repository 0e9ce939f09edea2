/*
 * Turns Web Mercator metres into degrees and resamples a raster onto a Mercator grid whose extent
 * and cell counts the caller fixes. The warp is assembled as gdalwarp arguments and run through
 * GDAL's utility API. One gdal::Quiet spans the whole call, so GDAL's own words for a failure
 * reach the returned Status.
 */
#include "raster/mercator_warp.h"

#include <gdal_utils.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "common/message_catalogue.h"
#include "common/number_text.h"
#include "raster/gdal_handles.h"

namespace quorlin {
namespace {

std::string Number(double value, int decimals) {
    std::string out;
    AppendFixed(out, value, decimals);
    return out;
}

}  // namespace

// Linear in x: 10018754.171394622 m, half of kMercatorHalfWorld, gives 90 degrees. Nothing wraps
// or clamps a larger x.
double MercatorLongitude(double x) { return x / kMercatorHalfWorld * 180.0; }

// Inverse spherical Mercator: y = kMercatorHalfWorld gives atan(sinh(pi)), about 85.0511 degrees.
double MercatorLatitude(double y) {
    return std::atan(std::sinh(y / kMercatorHalfWorld * std::numbers::pi)) * 180.0 / std::numbers::pi;
}

Status MercatorBoundsOf(GDALDatasetH source, MercatorBounds& bounds) { return ProjectedBoundsOf(source, 3857, bounds); }

Status WarpIntoMercator(GDALDatasetH source, float noData, const MercatorBounds& extent, std::int64_t columns,
                        std::int64_t rows, const RasterChoices& choices, const std::string& target,
                        const std::string& finalPath) {
    gdal::Quiet quiet;
    const std::string cannot = Format(Tr("cannot write {0}"), finalPath);
    gdal::StringList args;
    for (const char* arg : {"-of", "GTiff", "-r", "bilinear", "-ot", "Float32", "-t_srs", "EPSG:3857", "-multi"}) {
        args.Add(arg);
    }
    args.Add("-te");
    for (const double edge : {extent.west, extent.south, extent.east, extent.north}) args.Add(Number(edge, 9));
    // The cell size is not passed: it follows from the -te extent divided by these counts.
    args.Add("-ts");
    args.Add(FormatInt(columns));
    args.Add(FormatInt(rows));
    args.Add("-dstnodata");
    args.Add(Number(noData, 6));
    args.Add("-wm");
    args.Add(FormatInt(choices.cacheMb));
    args.Add("-wo");
    args.Add("NUM_THREADS=" + FormatInt(std::max<unsigned>(1, choices.threads)));
    // read block by block soon after, once: no compression
    for (const char* option : {"TILED=YES", "BLOCKXSIZE=256", "BLOCKYSIZE=256", "BIGTIFF=IF_SAFER"}) {
        args.Add("-co");
        args.Add(option);
    }
    GDALWarpAppOptions* options = GDALWarpAppOptionsNew(args.get(), nullptr);
    if (options == nullptr) return quiet.Failure(cannot);
    int usageError = FALSE;
    GDALDatasetH sources[1] = {source};
    gdal::Dataset written(GDALWarp(target.c_str(), nullptr, 1, sources, options, &usageError));
    GDALWarpAppOptionsFree(options);
    if (!written) return quiet.Failure(cannot);
    // Closing flushes blocks GDAL still holds, so a failed write may surface only here; Failed()
    // must therefore be asked after the reset.
    written.reset();
    if (quiet.Failed()) return quiet.Failure(cannot);
    return Status::Success();
}

}  // namespace quorlin
