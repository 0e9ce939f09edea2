#include "raster/raster_writer.h"

#include <gdal.h>
#include <gdal_utils.h>
#include <cpl_conv.h>
#include <ogr_srs_api.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <utility>

#include "common/interrupt_cleanup.h"
#include "common/message_catalogue.h"
#include "common/number_text.h"
#include "common/path_text.h"
#include "common/platform_file.h"
#include "common/platform_folder.h"
#include "common/platform_path.h"
#include "common/platform_process.h"
#include "convert/output_file.h"
#include "raster/gdal_handles.h"
#include "raster/terrain_output.h"

namespace quorlin {
namespace {

std::filesystem::path FsPath(const std::string& utf8) {
#ifdef _WIN32
    // at any length, as the program's other paths reach the system
    return std::filesystem::path(SystemPath(utf8));
#else
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
#endif
}

using gdal::Dataset;
using gdal::Srs;
using gdal::StringList;

// The CRS as GDAL holds it, longitude first as rasters store it.
Srs MakeSrs(const RasterCrs& crs) {
    Srs srs(OSRNewSpatialReference(nullptr));
    auto* h = static_cast<OGRSpatialReferenceH>(srs.get());
    if (crs.epsg != 0) {
        if (OSRImportFromEPSG(h, crs.epsg) != OGRERR_NONE) return nullptr;
    } else if (OSRSetGeogCS(h, crs.name.c_str(), crs.name.c_str(), "GRS 1980", 6378137.0, 298.257222101, "Greenwich",
                            0.0, SRS_UA_DEGREE, CPLAtof(SRS_UA_DEGREE_CONV)) != OGRERR_NONE) {
        return nullptr;
    }
    OSRSetAxisMappingStrategy(h, OAMS_TRADITIONAL_GIS_ORDER);
    return srs;
}

std::string Wkt(const RasterCrs& crs) {
    Srs srs = MakeSrs(crs);
    if (!srs) return {};
    char* text = nullptr;
    OSRExportToWkt(static_cast<OGRSpatialReferenceH>(srs.get()), &text);
    std::string wkt = text != nullptr ? text : "";
    CPLFree(text);
    return wkt;
}

// Files GDAL makes beside the one it writes and removes when it is done (the COG driver's
// overviews): listed so that an interruption removes them as well, and removed here after a
// failure, which may leave them.
class GdalCompanions {
public:
    explicit GdalCompanions(const std::string& path) {
        for (const char* suffix : {".ovr.tmp", ".msk.ovr.tmp"}) {
            files_.push_back(path + suffix);
            tokens_.push_back(ListTemporaryFile(files_.back()));
        }
    }
    ~GdalCompanions() {
        for (std::size_t i = 0; i < files_.size(); ++i) {
            RemoveFile(files_[i]);
            UnlistTemporaryFile(tokens_[i]);
        }
    }
    GdalCompanions(const GdalCompanions&) = delete;
    GdalCompanions& operator=(const GdalCompanions&) = delete;

private:
    std::vector<std::string> files_;
    std::vector<int> tokens_;
};

// Numbers in the options GDAL parses: never in the user's locale, enough digits to come back
// as the same double
std::string Number(double value, int decimals) {
    std::string out;
    AppendFixed(out, value, decimals);
    return out;
}

// A COG's blocks are 512 x 512 Float32 cells, 1 MiB each: a cache of fewer blocks than the
// overviews and the compressing threads hold at once reads each block again for every
// overview, which takes minutes instead of seconds for a mosaic of many tiles
constexpr std::int64_t kLeastCacheMb = 16;
// each thread that compresses blocks holds a few of them, in memory outside the cache: their
// number is bounded by the cache, not by the jobs
constexpr std::int64_t kCacheMbPerThread = 16;

unsigned CompressionThreads(const RasterChoices& choices) {
    const std::int64_t room = std::max<std::int64_t>(1, choices.cacheMb / kCacheMbPerThread);
    return static_cast<unsigned>(std::min<std::int64_t>(choices.threads, room));
}

const char* DriverName(OutputFormat format) { return format == OutputFormat::Cog ? "COG" : "GTiff"; }

void AddCreationOptions(OutputFormat format, unsigned threads, StringList& options) {
    // DEFLATE costs more than reading the tile: its blocks are compressed side by side
    if (threads > 1) options.Add("NUM_THREADS=" + FormatInt(threads));
    options.Add("COMPRESS=DEFLATE");
    // the COG driver names the floating-point predictor YES for Float32 data
    options.Add(format == OutputFormat::Cog ? "PREDICTOR=YES" : "PREDICTOR=3");
    options.Add("BIGTIFF=IF_SAFER");
    if (format == OutputFormat::GeoTiff) options.Add("TILED=YES");
}

// A MEM dataset over the grid's own floats: nothing is copied before the driver reads them.
Result<Dataset> GridDataset(const ElevationGrid& grid, const RasterCrs& crs) {
    GDALDriverH mem = GDALGetDriverByName("MEM");
    if (mem == nullptr) return Result<Dataset>::Failure(Format(Tr("GDAL has no {0} driver"), "MEM"));
    Dataset dataset(GDALCreate(mem, "", grid.columns, grid.rows, 0, GDT_Float32, nullptr));
    if (!dataset) return Result<Dataset>::Failure(Tr("GDAL cannot hold the grid in memory"));
    // in decimal, which GDAL reads alike everywhere ("%p" has no "0x" in Windows' C library)
    const auto address = reinterpret_cast<std::uintptr_t>(grid.values.data());
    StringList band;
    band.Add("DATAPOINTER=" + FormatInt(static_cast<std::int64_t>(address)));
    band.Add("PIXELOFFSET=4");
    band.Add("LINEOFFSET=" + FormatInt(static_cast<std::int64_t>(grid.columns) * 4));
    if (GDALAddBand(dataset.get(), GDT_Float32, band.get()) != CE_None) {
        return Result<Dataset>::Failure(Tr("GDAL cannot hold the grid in memory"));
    }
    double transform[6] = {grid.westLongitude, grid.columnWidth, 0.0, grid.northLatitude, 0.0, -grid.rowHeight};
    GDALSetGeoTransform(dataset.get(), transform);
    Srs srs = MakeSrs(crs);
    if (!srs) return Result<Dataset>::Failure(Format(Tr("GDAL cannot make the coordinate system of {0}"), crs.name));
    GDALSetSpatialRef(dataset.get(), static_cast<OGRSpatialReferenceH>(srs.get()));
    GDALSetRasterNoDataValue(GDALGetRasterBand(dataset.get(), 1), grid.noData);
    return dataset;
}

// The extent in zone `epsg` that holds the whole of the source: its outline projected, with
// points along each edge, since an edge bends and the extreme may lie anywhere on it, and
// widened to whole cells of `metres` from the zone's origin, so that rasters of neighbouring
// tiles share one grid.
Status ZoneExtent(GDALDatasetH source, int epsg, double metres, double extent[4]) {
    double transform[6] = {};
    GDALGetGeoTransform(source, transform);
    const double west = transform[0];
    const double north = transform[3];
    const double east = west + transform[1] * GDALGetRasterXSize(source);
    const double south = north + transform[5] * GDALGetRasterYSize(source);
    Srs zone(OSRNewSpatialReference(nullptr));
    if (OSRImportFromEPSG(static_cast<OGRSpatialReferenceH>(zone.get()), epsg) != OGRERR_NONE) {
        return Status::Failure(Format(Tr("PROJ does not know EPSG:{0}"), FormatInt(epsg)));
    }
    OSRSetAxisMappingStrategy(static_cast<OGRSpatialReferenceH>(zone.get()), OAMS_TRADITIONAL_GIS_ORDER);
    OGRCoordinateTransformationH transformation =
        OCTNewCoordinateTransformation(GDALGetSpatialRef(source), static_cast<OGRSpatialReferenceH>(zone.get()));
    if (transformation == nullptr) {
        return Status::Failure(Format(Tr("PROJ cannot transform the tile into EPSG:{0}"), FormatInt(epsg)));
    }
    double minX = 0.0;
    double minY = 0.0;
    double maxX = 0.0;
    double maxY = 0.0;
    const int done = OCTTransformBounds(transformation, west, south, east, north, &minX, &minY, &maxX, &maxY, 101);
    OCTDestroyCoordinateTransformation(transformation);
    if (!done) return Status::Failure(Format(Tr("PROJ cannot transform the tile into EPSG:{0}"), FormatInt(epsg)));
    extent[0] = std::floor(minX / metres) * metres;
    extent[1] = std::floor(minY / metres) * metres;
    extent[2] = std::ceil(maxX / metres) * metres;
    extent[3] = std::ceil(maxY / metres) * metres;
    return Status::Success();
}

// GDAL's progress callback: tells `data`, a WriteProgress or null, how far the writing is;
// GDAL stops the writing when it returns FALSE.
int CPL_STDCALL TellProgress(double fraction, const char*, void* data) {
    if (data == nullptr) return TRUE;
    return static_cast<WriteProgress*>(data)->Written(std::clamp(fraction, 0.0, 1.0)) ? TRUE : FALSE;
}

// Writes `source` to `target` (a temporary name) in the chosen format; in the source's own
// grid, or warped into the zone `epsg` at `metres` per cell. `progress` as for
// RasterMosaic::Commit.
Status WriteDataset(GDALDatasetH source, float noData, const RasterChoices& choices, int epsg, double metres,
                    const std::string& target, const std::string& finalPath, WriteProgress* progress = nullptr) {
    const GdalCompanions companions(target);
    gdal::Quiet quiet;
    const std::string cannot = Format(Tr("cannot write {0}"), finalPath);
    if (epsg == 0) {
        GDALDriverH driver = GDALGetDriverByName(DriverName(choices.format));
        if (driver == nullptr) return Status::Failure(Format(Tr("GDAL has no {0} driver"), DriverName(choices.format)));
        StringList options;
        AddCreationOptions(choices.format, CompressionThreads(choices), options);
        Dataset written(GDALCreateCopy(driver, target.c_str(), source, FALSE, options.get(), TellProgress, progress));
        if (!written) return quiet.Failure(cannot);
        written.reset();
        if (quiet.Failed()) return quiet.Failure(cannot);
        return Status::Success();
    }
    double extent[4] = {};
    if (Status s = ZoneExtent(source, epsg, metres, extent); !s.ok()) return s;
    StringList args;
    for (const char* arg : {"-of", DriverName(choices.format), "-r", "bilinear", "-ot", "Float32"}) args.Add(arg);
    args.Add("-t_srs");
    args.Add("EPSG:" + FormatInt(epsg));
    args.Add("-te");
    for (const double edge : extent) args.Add(Number(edge, 6));
    args.Add("-tr");
    args.Add(Number(metres, 6));
    args.Add(Number(metres, 6));
    args.Add("-dstnodata");
    args.Add(Number(noData, 6));
    // the warper reads a limit below 10000 as MiB and one from 10000 on as bytes: bytes always
    args.Add("-wm");
    args.Add(FormatInt(choices.cacheMb * 1024 * 1024));
    StringList creation;
    AddCreationOptions(choices.format, CompressionThreads(choices), creation);
    for (char** option = creation.get(); option != nullptr && *option != nullptr; ++option) {
        args.Add("-co");
        args.Add(*option);
    }
    GDALWarpAppOptions* options = GDALWarpAppOptionsNew(args.get(), nullptr);
    if (options == nullptr) return quiet.Failure(cannot);
    GDALWarpAppOptionsSetProgress(options, TellProgress, progress);
    int usageError = FALSE;
    GDALDatasetH sources[1] = {source};
    Dataset written(GDALWarp(target.c_str(), nullptr, 1, sources, options, &usageError));
    GDALWarpAppOptionsFree(options);
    if (!written) return quiet.Failure(cannot);
    written.reset();
    if (quiet.Failed()) return quiet.Failure(cannot);
    return Status::Success();
}

// Puts the written raster at its name and removes the files GDAL keeps beside a raster of
// that name (statistics, overviews, a mask): they describe the cells of the one replaced, and
// GDAL and QGIS would show them with the new one.
Status CommitRaster(AtomicOutputPath& out) {
    if (Status s = out.Commit(); !s.ok()) return s;
    for (const char* side : {".aux.xml", ".ovr", ".msk", ".aux"}) RemoveFile(out.TargetPath() + side);
    return Status::Success();
}

Result<int> ZoneFor(const RasterCrs& crs, const RasterChoices& choices) {
    if (choices.zone == 0) return 0;
    return ZoneEpsg(crs, choices.zone);
}

}  // namespace

void PrepareRasterLibrary(const RasterChoices& choices) {
    static std::once_flag registered;
    std::call_once(registered, [] { GDALAllRegister(); });
    GDALSetCacheMax64(static_cast<GIntBig>(std::max<std::int64_t>(choices.cacheMb, kLeastCacheMb)) * 1024 * 1024);
}

Status WriteTileRaster(const ElevationGrid& grid, const RasterChoices& choices, const std::string& path,
                       std::string& warning) {
    const RasterCrs crs = TileCrs(grid.datumIndex, grid.datumName);
    warning = crs.warning;
    const Result<int> epsg = ZoneFor(crs, choices);
    if (!epsg.ok()) return epsg.status();
    Result<Dataset> source = GridDataset(grid, crs);
    if (!source.ok()) return source.status();
    const double metres = choices.resolution > 0 ? choices.resolution : TileCellSizeMetres(grid);
    if (IsTerrainFormat(choices.format)) {
        std::string missing;
        return WriteTerrainOutput(source.value().get(), grid.noData, choices, metres, path, missing, nullptr);
    }
    AtomicOutputPath out;
    if (Status s = out.Create(path); !s.ok()) return s;
    if (Status s = WriteDataset(source.value().get(), grid.noData, choices, epsg.value(), metres, out.TempPath(), path);
        !s.ok()) {
        return s;
    }
    return CommitRaster(out);
}

Status MosaicPartDestination::Store(const ElevationGrid& grid) { return mosaic_.AddPart(index_, grid); }

RasterMosaic::~RasterMosaic() { Abandon(); }

Status RasterMosaic::Create(const std::string& path, const RasterChoices& choices, std::vector<std::string> where) {
    Abandon();
    path_ = path;
    choices_ = choices;
    where_ = std::move(where);
    parts_.assign(where_.size(), Part{});
    // a target that can be no raster (a folder, a FIFO, a device) is refused before a tile is read
    // (the terrain outputs reserve their own names when they are written)
    if (!IsTerrainFormat(choices.format)) {
        if (Status s = out_.Create(path); !s.ok()) return s;
    }
    // beside the mosaic, so that its parts need no room anywhere else; a unique name per run
    const std::string folder = FolderOf(FollowLinks(path));
    const auto now = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string candidate = folder + "." + TempNameStem(BaseName(path)) + "." +
                                      FormatInt(static_cast<std::int64_t>((CurrentProcessId() << 20) ^ now) + attempt) +
                                      ".parts";
        std::error_code ec;
        // listed first, so that an interruption while it is made removes it
        const int listed = ListTemporaryFile(WithTrailingSeparator(candidate));
        if (std::filesystem::create_directory(FsPath(candidate), ec)) {
            scratch_ = WithTrailingSeparator(candidate);
            scratchListed_ = listed;
            return Status::Success();
        }
        UnlistTemporaryFile(listed);
        if (ec) return Status::Failure(Format(Tr("cannot make a scratch folder beside {0}: {1}"), path, ec.message()));
    }
    return Status::Failure(Format(Tr("cannot make a scratch folder beside {0}"), path));
}

Status RasterMosaic::AddPart(std::size_t index, const ElevationGrid& grid) {
    Part part;
    part.columns = grid.columns;
    part.rows = grid.rows;
    part.west = grid.westLongitude;
    part.north = grid.northLatitude;
    part.width = grid.columnWidth;
    part.height = grid.rowHeight;
    part.noData = grid.noData;
    part.crs = TileCrs(grid.datumIndex, grid.datumName);
    part.file = scratch_ + "part" + FormatInt(static_cast<std::int64_t>(index)) + ".tif";
    // listed before GDAL makes it, so that an interruption removes it however far it got
    part.listed = ListTemporaryFile(part.file);
    Result<Dataset> source = GridDataset(grid, part.crs);
    if (!source.ok()) {
        UnlistTemporaryFile(part.listed);
        return source.status();
    }
    {
        gdal::Quiet quiet;
        GDALDriverH driver = GDALGetDriverByName("GTiff");
        StringList options;
        // read once, soon after: no compression
        options.Add("TILED=YES");
        Dataset written(
            GDALCreateCopy(driver, part.file.c_str(), source.value().get(), FALSE, options.get(), nullptr, nullptr));
        const bool made = written != nullptr;
        written.reset();
        if (!made || quiet.Failed()) {
            RemoveFile(part.file);
            UnlistTemporaryFile(part.listed);
            return quiet.Failure(Format(Tr("cannot write {0}"), part.file));
        }
    }
    part.present = true;
    std::lock_guard<std::mutex> lock(mutex_);
    parts_[index] = std::move(part);
    return Status::Success();
}

Status RasterMosaic::Commit(std::string& warning, WriteProgress* progress) {
    const auto first = std::find_if(parts_.begin(), parts_.end(), [](const Part& p) { return p.present; });
    if (first == parts_.end()) return Status::Failure(Tr("no input could be read, so there is nothing to merge"));
    const Part& base = *first;
    const std::string& baseName = where_[static_cast<std::size_t>(first - parts_.begin())];
    warning = base.crs.warning;
    // a tolerance in cells: the bounds of the real tiles are printed with nine decimals
    constexpr double kCellTolerance = 0.01;
    std::int64_t minX = 0;
    std::int64_t minY = 0;
    std::int64_t maxX = 0;
    std::int64_t maxY = 0;
    bool any = false;
    struct Placed {
        const Part* part;
        std::int64_t x;
        std::int64_t y;
    };
    std::vector<Placed> placed;
    std::int64_t span = 0;
    for (const Part& p : parts_) span += p.present ? std::max(p.columns, p.rows) : 0;
    for (std::size_t i = 0; i < parts_.size(); ++i) {
        const Part& p = parts_[i];
        if (!p.present) continue;
        if (p.crs.datumKey != base.crs.datumKey) {
            return Status::Failure(Format(Tr("{0} and {1} name different datums ({2}, {3}); a mosaic needs one"),
                                          baseName, where_[i], base.crs.name, p.crs.name));
        }
        if (std::fabs(p.width - base.width) * static_cast<double>(span) > kCellTolerance * base.width ||
            std::fabs(p.height - base.height) * static_cast<double>(span) > kCellTolerance * base.height) {
            return Status::Failure(
                Format(Tr("{0} and {1} have different cell sizes; a mosaic needs one"), baseName, where_[i]));
        }
        const double dx = (p.west - base.west) / base.width;
        const double dy = (base.north - p.north) / base.height;
        if (std::fabs(dx - std::round(dx)) > kCellTolerance || std::fabs(dy - std::round(dy)) > kCellTolerance) {
            return Status::Failure(
                Format(Tr("the cells of {0} and {1} do not line up; a mosaic needs one grid"), baseName, where_[i]));
        }
        const auto x = static_cast<std::int64_t>(std::llround(dx));
        const auto y = static_cast<std::int64_t>(std::llround(dy));
        minX = any ? std::min(minX, x) : x;
        minY = any ? std::min(minY, y) : y;
        maxX = any ? std::max(maxX, x + p.columns) : x + p.columns;
        maxY = any ? std::max(maxY, y + p.rows) : y + p.rows;
        any = true;
        placed.push_back({&p, x, y});
    }
    const std::int64_t columns = maxX - minX;
    const std::int64_t rows = maxY - minY;
    if (columns > 2147483647 || rows > 2147483647) return Status::Failure(Tr("the mosaic would be too large"));
    if (!choices_.allowSparse) {
        std::int64_t cells = 0;
        for (const Placed& p : placed) cells += static_cast<std::int64_t>(p.part->columns) * p.part->rows;
        // in doubles: the area of tiles at the ends of the grid overflows no integer here, but
        // the product of two int32 spans may
        if (static_cast<double>(columns) * static_cast<double>(rows) >
            static_cast<double>(kMosaicSparseFactor) * static_cast<double>(cells)) {
            // the farthest pair lies among the tiles at the ends in the four directions and
            // the two diagonals: a pass, where comparing every pair would take the tiles squared
            std::vector<std::size_t> ends;
            const auto centre = [](const Placed& p, double wx, double wy) {
                return wx * (static_cast<double>(p.x) + p.part->columns / 2.0) +
                       wy * (static_cast<double>(p.y) + p.part->rows / 2.0);
            };
            for (const auto& [wx, wy] :
                 {std::pair{1.0, 0.0}, std::pair{0.0, 1.0}, std::pair{1.0, 1.0}, std::pair{1.0, -1.0}}) {
                std::size_t low = 0;
                std::size_t high = 0;
                for (std::size_t i = 0; i < placed.size(); ++i) {
                    if (centre(placed[i], wx, wy) < centre(placed[low], wx, wy)) low = i;
                    if (centre(placed[i], wx, wy) > centre(placed[high], wx, wy)) high = i;
                }
                ends.push_back(low);
                ends.push_back(high);
            }
            std::size_t a = ends[0];
            std::size_t b = ends[1];
            double farthest = -1.0;
            for (const std::size_t i : ends) {
                for (const std::size_t j : ends) {
                    const double dx = centre(placed[i], 1, 0) - centre(placed[j], 1, 0);
                    const double dy = centre(placed[i], 0, 1) - centre(placed[j], 0, 1);
                    if (i < j && dx * dx + dy * dy > farthest) {
                        farthest = dx * dx + dy * dy;
                        a = i;
                        b = j;
                    }
                }
            }
            const auto nameOf = [&](std::size_t i) {
                return where_[static_cast<std::size_t>(placed[i].part - parts_.data())];
            };
            return Status::Failure(Format(Tr("the mosaic would be {0} x {1} cells, more than 16 times the {2} cells "
                                             "of its tiles: {3} and {4} lie far apart; give --allow-sparse to write "
                                             "it all the same"),
                                          FormatInt(columns), FormatInt(rows), FormatInt(cells), nameOf(a), nameOf(b)));
        }
    }

    // a source drawn later covers the earlier ones, so the first input goes last
    std::string vrt =
        "<VRTDataset rasterXSize=\"" + FormatInt(columns) + "\" rasterYSize=\"" + FormatInt(rows) + "\">\n";
    char* srs = CPLEscapeString(Wkt(base.crs).c_str(), -1, CPLES_XML);
    vrt += "<SRS>" + std::string(srs) + "</SRS>\n";
    CPLFree(srs);
    vrt += "<GeoTransform>" + Number(base.west + static_cast<double>(minX) * base.width, 15) + "," +
           Number(base.width, 17) + ",0," + Number(base.north - static_cast<double>(minY) * base.height, 15) + ",0," +
           Number(-base.height, 17) + "</GeoTransform>\n";
    vrt +=
        "<VRTRasterBand dataType=\"Float32\" band=\"1\">\n<NoDataValue>" + Number(base.noData, 6) + "</NoDataValue>\n";
    for (auto it = placed.rbegin(); it != placed.rend(); ++it) {
        const Part& p = *it->part;
        vrt += "<ComplexSource><SourceFilename relativeToVRT=\"1\">" + BaseName(p.file) +
               "</SourceFilename><SourceBand>1</SourceBand>";
        vrt += "<SrcRect xOff=\"0\" yOff=\"0\" xSize=\"" + FormatInt(p.columns) + "\" ySize=\"" + FormatInt(p.rows) +
               "\"/>";
        vrt += "<DstRect xOff=\"" + FormatInt(it->x - minX) + "\" yOff=\"" + FormatInt(it->y - minY) + "\" xSize=\"" +
               FormatInt(p.columns) + "\" ySize=\"" + FormatInt(p.rows) + "\"/>";
        vrt += "<NODATA>" + Number(base.noData, 6) + "</NODATA></ComplexSource>\n";
    }
    vrt += "</VRTRasterBand>\n</VRTDataset>\n";
    const std::string vrtPath = scratch_ + "mosaic.vrt";
    vrtListed_ = ListTemporaryFile(vrtPath);
    {
        int error = 0;
        FileHandle file = CreateExclusive(vrtPath, error);
        if (!file || std::fwrite(vrt.data(), 1, vrt.size(), file.get()) != vrt.size() || !file.Close()) {
            return Status::Failure(Format(Tr("cannot write {0}"), vrtPath));
        }
    }
    const Result<int> epsg = ZoneFor(base.crs, choices_);
    if (!epsg.ok()) return epsg.status();
    gdal::Quiet quiet;
    Dataset mosaic(GDALOpen(vrtPath.c_str(), GA_ReadOnly));
    if (!mosaic) return quiet.Failure(Format(Tr("cannot read {0}"), vrtPath));
    // the cell size of the tiles' type, from the first: the alignment test made them one
    ElevationGrid sizes;
    sizes.rowHeight = base.height;
    const double metres = choices_.resolution > 0 ? choices_.resolution : TileCellSizeMetres(sizes);
    if (IsTerrainFormat(choices_.format)) {
        std::string missing;
        if (Status s = WriteTerrainOutput(mosaic.get(), base.noData, choices_, metres, path_, missing, progress);
            !s.ok()) {
            return s;
        }
        if (!missing.empty()) warning = warning.empty() ? missing : warning + "; " + missing;
        mosaic.reset();
        Abandon();
        return Status::Success();
    }
    if (Status s =
            WriteDataset(mosaic.get(), base.noData, choices_, epsg.value(), metres, out_.TempPath(), path_, progress);
        !s.ok()) {
        return s;
    }
    mosaic.reset();
    if (Status s = CommitRaster(out_); !s.ok()) return s;
    Abandon();
    return Status::Success();
}

void RasterMosaic::Abandon() {
    out_.Abandon();
    if (scratch_.empty()) return;
    // the parts, the virtual raster and whatever GDAL made beside them (no folders), file by
    // file through the program's own calls, which reach the system at any length (libstdc++'s
    // remove_all loops for ever on Windows past MAX_PATH)
    if (const Result<std::vector<FolderEntry>> entries = ListFolder(scratch_); entries.ok()) {
        for (const FolderEntry& entry : entries.value()) {
            if (!entry.isFolder) RemoveFile(scratch_ + entry.name);
        }
    }
    RemoveEmptyFolder(scratch_);
    for (Part& part : parts_) {
        UnlistTemporaryFile(part.listed);
        part.listed = -1;
    }
    UnlistTemporaryFile(vrtListed_);
    vrtListed_ = -1;
    UnlistTemporaryFile(scratchListed_);
    scratchListed_ = -1;
    scratch_.clear();
}

}  // namespace quorlin
