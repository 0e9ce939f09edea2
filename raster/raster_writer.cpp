#include "raster/raster_writer.h"

#include <gdal.h>
#include <gdal_utils.h>
#include <cpl_conv.h>
#include <ogr_srs_api.h>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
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
#include "raster/projected_bounds.h"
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
    // EPSG defines these geographic systems with latitude first. This order makes GDAL exchange
    // longitude, latitude instead, which is what the geotransform of GridDataset and the west,
    // south, east, north bounds of ZoneExtent supply.
    OSRSetAxisMappingStrategy(h, OAMS_TRADITIONAL_GIS_ORDER);
    return srs;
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
    // Runs after a success too, when GDAL has normally removed both files itself. Each file goes
    // before its token, so an interruption between the two steps still finds it on the list.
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

// A GDAL setting for the calling thread while this lives, the earlier one back afterwards.
class ThreadSetting {
public:
    ThreadSetting(const char* key, const char* value) : key_(key) {
        const char* earlier = CPLGetThreadLocalConfigOption(key, nullptr);
        hadEarlier_ = earlier != nullptr;
        if (hadEarlier_) earlier_ = earlier;
        CPLSetThreadLocalConfigOption(key, value);
    }
    ~ThreadSetting() { CPLSetThreadLocalConfigOption(key_, hadEarlier_ ? earlier_.c_str() : nullptr); }
    ThreadSetting(const ThreadSetting&) = delete;
    ThreadSetting& operator=(const ThreadSetting&) = delete;

private:
    const char* key_;
    std::string earlier_;
    bool hadEarlier_ = false;
};

// Gives the memory freed so far back to the system: the C library keeps what the threads of
// the conversions freed in their own arenas, where the thread that writes a mosaic cannot
// take it.
void ReleaseFreeMemory() {
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

// Passes the progress of a mosaic's writing on, and gives the memory freed meanwhile back to
// the system every few hundredths of the way: GDAL's blocks of 1 MiB come and go on its
// compressing threads, and their arenas would keep what they freed.
class FreeingProgress final : public WriteProgress {
public:
    explicit FreeingProgress(WriteProgress* inner) : inner_(inner) {}
    bool Written(double fraction) override {
        if (fraction >= freedAt_ + kStep) {
            freedAt_ = fraction;
            ReleaseFreeMemory();
        }
        return inner_ == nullptr || inner_->Written(fraction);
    }

private:
    static constexpr double kStep = 0.02;
    WriteProgress* inner_;
    double freedAt_ = 0.0;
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
// number is bounded by the cache, not by the jobs. A COG's blocks of 1 MiB and its overviews
// take about 16 MiB a thread; a GeoTIFF's blocks are 256 x 256 cells (256 KiB), and a thread
// that compresses them holds less than 2 MiB.
constexpr std::int64_t kCacheMbPerCogThread = 16;
constexpr std::int64_t kCacheMbPerGeoTiffThread = 2;

unsigned CompressionThreads(const RasterChoices& choices) {
    const std::int64_t perThread =
        choices.format == OutputFormat::Cog ? kCacheMbPerCogThread : kCacheMbPerGeoTiffThread;
    const std::int64_t room = std::max<std::int64_t>(1, choices.cacheMb / perThread);
    return static_cast<unsigned>(std::min<std::int64_t>(choices.threads, room));
}

const char* DriverName(OutputFormat format) { return format == OutputFormat::Cog ? "COG" : "GTiff"; }

void AddCreationOptions(OutputFormat format, unsigned threads, StringList& options) {
    // DEFLATE costs more than reading the tile: its blocks are compressed side by side
    if (threads > 1) options.Add("NUM_THREADS=" + FormatInt(threads));
    options.Add("COMPRESS=DEFLATE");
    // a GeoTIFF at the fifth of DEFLATE's levels, not GDAL's sixth: on the 3000 x 2000 tile it
    // compresses in two thirds of the time for a file 1.7 % larger (level 4: 3 % larger, little
    // faster). A COG keeps the sixth: any LEVEL given to the COG driver makes the program's
    // exit crash LeakSanitizer's thread tracer in the asan build.
    if (format == OutputFormat::GeoTiff) options.Add("ZLEVEL=5");
    // the COG driver names the floating-point predictor YES for Float32 data
    options.Add(format == OutputFormat::Cog ? "PREDICTOR=YES" : "PREDICTOR=3");
    options.Add("BIGTIFF=IF_SAFER");
    if (format == OutputFormat::GeoTiff) options.Add("TILED=YES");
}

// The grid's place on the ground and its no-data value, as `dataset` is to hold them.
Status DescribeGrid(GDALDatasetH dataset, const ElevationGrid& grid, const RasterCrs& crs) {
    double transform[6] = {grid.westLongitude, grid.columnWidth, 0.0, grid.northLatitude, 0.0, -grid.rowHeight};
    GDALSetGeoTransform(dataset, transform);
    Srs srs = MakeSrs(crs);
    if (!srs) return Status::Failure(Format(Tr("GDAL cannot make the coordinate system of {0}"), crs.name));
    GDALSetSpatialRef(dataset, static_cast<OGRSpatialReferenceH>(srs.get()));
    GDALSetRasterNoDataValue(GDALGetRasterBand(dataset, 1), grid.noData);
    return Status::Success();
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
    if (Status s = DescribeGrid(dataset.get(), grid, crs); !s.ok()) return Result<Dataset>::Failure(s.reason());
    return dataset;
}

// The extent in zone `epsg` that holds the whole of the source: its outline projected, with
// points along each edge, since an edge bends and the extreme may lie anywhere on it, and
// widened to whole cells of `metres` from the zone's origin, so that rasters of neighbouring
// tiles share one grid.
Status ZoneExtent(GDALDatasetH source, int epsg, double metres, double extent[4]) {
    ProjectedBounds bounds;
    if (Status s = ProjectedBoundsOf(source, epsg, bounds); !s.ok()) return s;
    extent[0] = std::floor(bounds.west / metres) * metres;
    extent[1] = std::floor(bounds.south / metres) * metres;
    extent[2] = std::ceil(bounds.east / metres) * metres;
    extent[3] = std::ceil(bounds.north / metres) * metres;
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

// A WriteProgress for one stage of a longer writing: its fractions become those from `from`
// to `to` of `whole` (may be null).
class StageProgress final : public WriteProgress {
public:
    StageProgress(WriteProgress* whole, double from, double to) : whole_(whole), from_(from), to_(to) {}
    bool Written(double fraction) override {
        return whole_ == nullptr || whole_->Written(from_ + (to_ - from_) * fraction);
    }

private:
    WriteProgress* whole_;
    double from_;
    double to_;
};

// A GTiff's tiled blocks are multiples of 16 cells: the smallest that holds `cells`, up to 256.
std::int32_t BlockSizeFor(std::int32_t cells) { return std::min<std::int32_t>(256, (cells + 15) / 16 * 16); }

// The part rasters most recently read, kept open: the blocks of a mosaic's row of blocks
// read the same few tiles in turn.
class OpenParts {
public:
    // Band 1 of `file`, opened unless it is one of the last few; null when GDAL cannot open it.
    GDALRasterBandH Band(std::size_t index, const std::string& file) {
        for (auto it = open_.begin(); it != open_.end(); ++it) {
            if (it->first == index) return GDALGetRasterBand(it->second.get(), 1);
        }
        if (open_.size() >= kKept) open_.erase(open_.begin());
        const char* const drivers[] = {"GTiff", nullptr};
        Dataset dataset(GDALOpenEx(file.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY, drivers, nullptr, nullptr));
        if (!dataset) return nullptr;
        open_.emplace_back(index, std::move(dataset));
        return GDALGetRasterBand(open_.back().second.get(), 1);
    }

private:
    static constexpr std::size_t kKept = 16;
    std::vector<std::pair<std::size_t, Dataset>> open_;  // the most recent last
};

// Where a part lies on the mosaic's grid, in cells from its north-west corner.
struct PlacedPart {
    std::size_t index;  // of the input, and so of its rank: the first input wins
    const std::string* file;
    std::int64_t x;
    std::int64_t y;
    std::int64_t columns;
    std::int64_t rows;
};

// Lays the parts, in input order, onto `target`, a raster of `columns` x `rows` cells whose
// blocks never written read as no-data: block by block, each cell takes the value of the first
// input that has one there, reading only the parts over the block and none once it is full.
// Memory holds one block and a few open parts however many tiles overlap, and only the parts
// of one row of blocks are looked at. `cells` becomes the number of cells with a value.
Status ComposeMosaic(const std::vector<PlacedPart>& placed, std::int64_t columns, std::int64_t rows, float noData,
                     GDALDatasetH target, WriteProgress& progress, std::uint64_t& cells) {
    constexpr std::int64_t kBlock = 256;
    GDALRasterBandH out = GDALGetRasterBand(target, 1);
    std::vector<std::size_t> byTop(placed.size());
    for (std::size_t i = 0; i < byTop.size(); ++i) byTop[i] = i;
    std::stable_sort(byTop.begin(), byTop.end(),
                     [&](std::size_t a, std::size_t b) { return placed[a].y < placed[b].y; });
    OpenParts open;
    std::vector<std::size_t> active;  // the parts over the row of blocks, in input order
    std::vector<std::int64_t> blockColumns;
    std::vector<float> block(static_cast<std::size_t>(kBlock * kBlock));
    std::vector<float> read;
    std::size_t next = 0;
    cells = 0;
    const std::int64_t blockRows = (rows + kBlock - 1) / kBlock;
    for (std::int64_t by = 0; by < blockRows; ++by) {
        const std::int64_t top = by * kBlock;
        const std::int64_t bottom = std::min(rows, top + kBlock);
        std::erase_if(active, [&](std::size_t i) { return placed[i].y + placed[i].rows <= top; });
        if (active.empty() && next == byTop.size()) break;
        if (active.empty() && next < byTop.size() && placed[byTop[next]].y >= bottom) {
            // no tile over these rows: on to the row of blocks of the next one
            by = placed[byTop[next]].y / kBlock - 1;
            continue;
        }
        bool added = false;
        for (; next < byTop.size() && placed[byTop[next]].y < bottom; ++next) {
            active.push_back(byTop[next]);
            added = true;
        }
        if (added) std::sort(active.begin(), active.end());
        blockColumns.clear();
        for (const std::size_t i : active) {
            for (std::int64_t bx = placed[i].x / kBlock; bx <= (placed[i].x + placed[i].columns - 1) / kBlock; ++bx) {
                blockColumns.push_back(bx);
            }
        }
        std::sort(blockColumns.begin(), blockColumns.end());
        blockColumns.erase(std::unique(blockColumns.begin(), blockColumns.end()), blockColumns.end());
        for (const std::int64_t bx : blockColumns) {
            if (!progress.Written(static_cast<double>(by) / static_cast<double>(blockRows))) {
                return Status::Failure(Tr("the writing was stopped"));
            }
            const std::int64_t left = bx * kBlock;
            const std::int64_t right = std::min(columns, left + kBlock);
            const std::int64_t width = right - left;
            std::fill(block.begin(), block.end(), noData);
            std::int64_t empty = width * (bottom - top);
            for (const std::size_t i : active) {
                const PlacedPart& p = placed[i];
                const std::int64_t x0 = std::max(left, p.x);
                const std::int64_t x1 = std::min(right, p.x + p.columns);
                const std::int64_t y0 = std::max(top, p.y);
                const std::int64_t y1 = std::min(bottom, p.y + p.rows);
                if (x0 >= x1 || y0 >= y1) continue;
                GDALRasterBandH band = open.Band(p.index, *p.file);
                if (band == nullptr) return Status::Failure(Format(Tr("cannot read {0}"), *p.file));
                const auto w = static_cast<int>(x1 - x0);
                const auto h = static_cast<int>(y1 - y0);
                read.resize(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
                if (GDALRasterIO(band, GF_Read, static_cast<int>(x0 - p.x), static_cast<int>(y0 - p.y), w, h,
                                 read.data(), w, h, GDT_Float32, 0, 0) != CE_None) {
                    return Status::Failure(Format(Tr("cannot read {0}"), *p.file));
                }
                for (int row = 0; row < h; ++row) {
                    float* cell = block.data() + (y0 - top + row) * width + (x0 - left);
                    const float* from = read.data() + static_cast<std::size_t>(row) * static_cast<std::size_t>(w);
                    for (int column = 0; column < w; ++column) {
                        if (cell[column] == noData && from[column] != noData) {
                            cell[column] = from[column];
                            --empty;
                        }
                    }
                }
                if (empty == 0) break;
            }
            const std::int64_t filled = width * (bottom - top) - empty;
            if (filled == 0) continue;
            cells += static_cast<std::uint64_t>(filled);
            if (GDALRasterIO(out, GF_Write, static_cast<int>(left), static_cast<int>(top), static_cast<int>(width),
                             static_cast<int>(bottom - top), block.data(), static_cast<int>(width),
                             static_cast<int>(bottom - top), GDT_Float32, 0, 0) != CE_None) {
                const std::string said = CPLGetLastErrorMsg();
                return Status::Failure(said.empty() ? Tr("GDAL cannot write a block") : said);
            }
        }
    }
    return Status::Success();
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

// A tile's GeoTIFF in its own grid, written on a thread of its own while the walk fills the
// grid: the thread makes the file (the coordinate system's lookup in PROJ's database included)
// and waits; each time the rows of a whole band of blocks are final, it hands them to GDAL,
// whose threads compress the band's blocks while the walk goes on. Finish writes the rest and
// closes the file. The thread reads only rows that are final, which no helper of the walk
// writes again.
class StreamedGeoTiff final : public FinalRows {
public:
    StreamedGeoTiff(const ElevationGrid& grid, const RasterChoices& choices, std::string path, std::string target)
        : grid_(grid), choices_(choices), path_(std::move(path)), target_(std::move(target)) {
        thread_ = std::thread([this] { Run(); });
    }
    ~StreamedGeoTiff() override { Stop(true); }
    StreamedGeoTiff(const StreamedGeoTiff&) = delete;
    StreamedGeoTiff& operator=(const StreamedGeoTiff&) = delete;

    void RowsFinal(std::int32_t rows) override {
        // a wake-up only for a band that the thread can write
        const std::lock_guard<std::mutex> lock(mutex_);
        const bool newBand = rows / bandRows_ > final_ / bandRows_;
        final_ = rows;
        if (newBand) changed_.notify_one();
    }

    // Every row is final: writes the rest and closes the file; why it could not be written.
    Status Finish() {
        RowsFinal(grid_.rows);
        Stop(false);
        return outcome_;
    }

private:
    // Waits for the thread: once it has written every final row, or (`abandon`) at once,
    // leaving the file incomplete.
    void Stop(bool abandon) {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            stopping_ = true;
            abandoned_ = abandon;
            changed_.notify_one();
        }
        if (thread_.joinable()) thread_.join();
    }

    void Run() {
        try {
            outcome_ = Write();
        } catch (const std::bad_alloc&) {
            outcome_ = Status::Failure(Tr("not enough memory to convert this file"));
        } catch (const std::exception& e) {
            outcome_ = Status::Failure(Format(Tr("cannot write {0}"), path_) + ": " + e.what());
        }
    }

    Status Write() {
        gdal::Quiet quiet;
        const std::string cannot = Format(Tr("cannot write {0}"), path_);
        GDALDriverH driver = GDALGetDriverByName(DriverName(OutputFormat::GeoTiff));
        if (driver == nullptr) {
            return Status::Failure(Format(Tr("GDAL has no {0} driver"), DriverName(OutputFormat::GeoTiff)));
        }
        StringList options;
        AddCreationOptions(OutputFormat::GeoTiff, CompressionThreads(choices_), options);
        Dataset dataset(GDALCreate(driver, target_.c_str(), grid_.columns, grid_.rows, 1, GDT_Float32, options.get()));
        if (!dataset) return quiet.Failure(cannot);
        if (Status s = DescribeGrid(dataset.get(), grid_, TileCrs(grid_.datumIndex, grid_.datumName)); !s.ok()) {
            return s;
        }
        GDALRasterBandH band = GDALGetRasterBand(dataset.get(), 1);
        int blockColumns = 0;
        int blockRows = 0;
        GDALGetBlockSize(band, &blockColumns, &blockRows);
        std::int32_t written = 0;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            bandRows_ = std::max(1, blockRows);
        }
        for (;;) {
            std::int32_t upTo = 0;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                // the rows of whole bands only, but at the end all of them
                const auto ready = [&] { return final_ == grid_.rows ? final_ : final_ / bandRows_ * bandRows_; };
                changed_.wait(lock, [&] { return stopping_ || ready() > written; });
                // stopped before the end: the file is dropped
                if (abandoned_ || ready() <= written) return Status::Failure(cannot);
                upTo = ready();
            }
            const std::size_t first = static_cast<std::size_t>(written) * static_cast<std::size_t>(grid_.columns);
            // GDAL reads the floats and does not change them
            auto* rows = const_cast<float*>(grid_.values.data() + first);
            if (GDALRasterIO(band, GF_Write, 0, written, grid_.columns, upTo - written, rows, grid_.columns,
                             upTo - written, GDT_Float32, 0, 0) != CE_None) {
                return quiet.Failure(cannot);
            }
            // the band's blocks go to the compressing threads now, not when the cache is full
            if (GDALFlushRasterCache(band) != CE_None) return quiet.Failure(cannot);
            written = upTo;
            if (written == grid_.rows) break;
        }
        dataset.reset();
        if (quiet.Failed()) return quiet.Failure(cannot);
        return Status::Success();
    }

    const ElevationGrid& grid_;
    const RasterChoices& choices_;
    std::string path_;    // for messages
    std::string target_;  // where GDAL writes
    std::thread thread_;
    Status outcome_ = Status::Success();  // the thread's, read once it is joined

    std::mutex mutex_;
    std::condition_variable changed_;
    std::int32_t final_ = 0;     // rows the walk has made final
    std::int32_t bandRows_ = 1;  // rows of a band of blocks
    bool stopping_ = false;
    bool abandoned_ = false;
};

TileRasterDestination::TileRasterDestination(std::string path, const RasterChoices& choices, std::string& warning)
    : path_(std::move(path)), choices_(choices), warning_(warning) {}

TileRasterDestination::~TileRasterDestination() { Dropped(); }

FinalRows* TileRasterDestination::GridRows() { return streamed_.get(); }

Status TileRasterDestination::Opened(const ElevationGrid& grid) {
    Dropped();
    // a COG and a raster warped into a zone need the whole grid at once
    if (choices_.format != OutputFormat::GeoTiff || choices_.zone != 0) return Status::Success();
    warning_ = TileCrs(grid.datumIndex, grid.datumName).warning;
    out_ = std::make_unique<AtomicOutputPath>();
    if (Status s = out_->Create(path_); !s.ok()) {
        out_.reset();
        return s;
    }
    try {
        streamed_ = std::make_unique<StreamedGeoTiff>(grid, choices_, path_, out_->TempPath());
    } catch (const std::system_error&) {
        // no thread to be had: the whole grid is written on the commit
        out_.reset();
    }
    return Status::Success();
}

Status TileRasterDestination::Store(const ElevationGrid& grid) {
    if (!streamed_) return WriteTileRaster(grid, choices_, path_, warning_);
    const Status written = streamed_->Finish();
    streamed_.reset();
    if (!written.ok()) return written;
    return CommitRaster(*out_);
}

void TileRasterDestination::Dropped() {
    // the thread stops before the grid it reads goes
    streamed_.reset();
    out_.reset();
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
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string candidate = TemporaryName(folder, BaseName(path), ".parts");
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
        // read once, soon after: no compression; blocks no larger than the tile, so that a
        // tiny tile costs a tiny block where it is read
        options.Add("TILED=YES");
        options.Add("BLOCKXSIZE=" + FormatInt(BlockSizeFor(grid.columns)));
        options.Add("BLOCKYSIZE=" + FormatInt(BlockSizeFor(grid.rows)));
        Dataset written(
            GDALCreateCopy(driver, part.file.c_str(), source.value().get(), FALSE, options.get(), nullptr, nullptr));
        const bool made = written != nullptr;
        written.reset();
        if (!made || quiet.Failed()) {
            RemoveFile(part.file);
            UnlistTemporaryFile(part.listed);
            return quiet.Failure(Format(Tr("cannot write {0}"), path_));
        }
    }
    part.present = true;
    std::lock_guard<std::mutex> lock(mutex_);
    parts_[index] = std::move(part);
    return Status::Success();
}

Status RasterMosaic::Commit(std::string& warning, std::uint64_t& cells, WriteProgress* progress) {
    cells = 0;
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

    const Result<int> epsg = ZoneFor(base.crs, choices_);
    if (!epsg.ok()) return epsg.status();
    std::vector<PlacedPart> parts;
    for (const Placed& p : placed) {
        parts.push_back({static_cast<std::size_t>(p.part - parts_.data()), &p.part->file, p.x - minX, p.y - minY,
                         p.part->columns, p.part->rows});
    }
    // the tiles laid on one grid in the scratch folder, uncompressed, with no room taken by
    // blocks of no-data; the corner to 15 decimals, far below the nine of the tiles' bounds
    const std::string laidPath = scratch_ + "mosaic.tif";
    laidListed_ = ListTemporaryFile(laidPath);
    const std::string cannot = Format(Tr("cannot write {0}"), path_);
    gdal::Quiet quiet;
    {
        StringList options;
        options.Add("TILED=YES");
        options.Add("BLOCKXSIZE=256");
        options.Add("BLOCKYSIZE=256");
        options.Add("SPARSE_OK=TRUE");
        options.Add("BIGTIFF=IF_SAFER");
        Dataset laid(GDALCreate(GDALGetDriverByName("GTiff"), laidPath.c_str(), static_cast<int>(columns),
                                static_cast<int>(rows), 1, GDT_Float32, options.get()));
        if (!laid) return quiet.Failure(cannot);
        double transform[6] = {ParseLeadingDouble(Number(base.west + static_cast<double>(minX) * base.width, 15)),
                               ParseLeadingDouble(Number(base.width, 17)),
                               0.0,
                               ParseLeadingDouble(Number(base.north - static_cast<double>(minY) * base.height, 15)),
                               0.0,
                               ParseLeadingDouble(Number(-base.height, 17))};
        GDALSetGeoTransform(laid.get(), transform);
        Srs srs = MakeSrs(base.crs);
        if (!srs) {
            return Status::Failure(Format(Tr("GDAL cannot make the coordinate system of {0}"), base.crs.name));
        }
        GDALSetSpatialRef(laid.get(), static_cast<OGRSpatialReferenceH>(srs.get()));
        GDALSetRasterNoDataValue(GDALGetRasterBand(laid.get(), 1), base.noData);
        // laying the tiles is quick beside compressing the mosaic
        StageProgress laying(progress, 0.0, 0.1);
        if (Status s = ComposeMosaic(parts, columns, rows, base.noData, laid.get(), laying, cells); !s.ok()) {
            return quiet.Failure(cannot, s.reason());
        }
        laid.reset();
        if (quiet.Failed()) return quiet.Failure(cannot);
    }
    // uncompressed, so nothing to decode on other threads: a warp's threads would otherwise
    // be handed on to its reading as well
    const char* const openOptions[] = {"NUM_THREADS=1", nullptr};
    Dataset mosaic(GDALOpenEx(laidPath.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY, nullptr, openOptions, nullptr));
    if (!mosaic) return quiet.Failure(Format(Tr("cannot read {0}"), laidPath));
    // the cell size of the tiles' type, from the first: the alignment test made them one
    ElevationGrid sizes;
    sizes.rowHeight = base.height;
    const double metres = choices_.resolution > 0 ? choices_.resolution : TileCellSizeMetres(sizes);
    StageProgress writing(progress, 0.1, 1.0);
    if (IsTerrainFormat(choices_.format)) {
        std::string missing;
        if (Status s = WriteTerrainOutput(mosaic.get(), base.noData, choices_, metres, path_, missing, &writing);
            !s.ok()) {
            return s;
        }
        if (!missing.empty()) warning = warning.empty() ? missing : warning + "; " + missing;
        mosaic.reset();
        Abandon();
        return Status::Success();
    }
    // The memory a COG's overviews take beside the cache: the COG driver keeps them in a
    // temporary file of ZSTD, whose default level holds some 10 MiB of state for each
    // compressing thread, where its first level needs about one (the file is read once and
    // removed); and the overviews are computed from chunks of the mosaic of at most this many
    // bytes each, 10 MiB by default for every thread. Neither changes a cell.
    const ThreadSetting zstdLevel("ZSTD_LEVEL_OVERVIEW", "1");
    const ThreadSetting chunkBytes("GDAL_OVR_CHUNK_MAX_SIZE", "2097152");
    // what the inputs' grids and GDAL's parts held is free again: back to the system before
    // the mosaic takes its memory, and again as it is written
    ReleaseFreeMemory();
    FreeingProgress freeing(&writing);
    if (Status s =
            WriteDataset(mosaic.get(), base.noData, choices_, epsg.value(), metres, out_.TempPath(), path_, &freeing);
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
    // the parts, the grid they are laid on and whatever GDAL made beside them (no folders), file by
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
    UnlistTemporaryFile(laidListed_);
    laidListed_ = -1;
    UnlistTemporaryFile(scratchListed_);
    scratchListed_ = -1;
    scratch_.clear();
}

}  // namespace quorlin
