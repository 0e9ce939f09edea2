/*
 * Warps the source into one temporary raster at the largest zoom and derives the whole pyramid
 * from it. A depth-first walk on the calling thread reads the tiles of that zoom and averages
 * them, four cells to one, into their parents, with one tile buffer per zoom. Each tile with data
 * is copied into a bounded queue, from which worker threads encode it as PNG and pass it to the
 * sink. The walk has to end before the workers are joined, and they are joined before the caller
 * commits the sink.
 */
#include "raster/tile_pyramid.h"

#include <png.h>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <csetjmp>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>

#include "common/message_catalogue.h"
#include "common/number_text.h"
#include "convert/output_file.h"
#include "raster/gdal_handles.h"
#include "raster/terrain_encoding.h"

namespace quorlin {
namespace {

constexpr std::size_t kTileValues = static_cast<std::size_t>(kTileCells) * kTileCells;

// The side of a tile in projected metres: the whole world at zoom 0, halved with each further
// zoom.
double TileMetres(std::int32_t zoom) { return 2.0 * kMercatorHalfWorld / std::ldexp(1.0, zoom); }

// A PNG made in memory; libpng reports its failures through a long jump back to the caller.
class PngBytes {
public:
    // libpng calls this for each piece of output; the io pointer is the string that WritePng
    // registered.
    static void Append(png_structp png, png_bytep data, png_size_t length) {
        auto* out = static_cast<std::string*>(png_get_io_ptr(png));
        out->append(reinterpret_cast<const char*>(data), length);
    }
    static void Flush(png_structp) {}
};

// `pixels` must hold kTileCells full rows of 3 or 4 bytes per pixel, as the rows are read without
// a check of the vector's size.
Result<std::string> WritePng(const std::vector<std::uint8_t>& pixels, bool alpha) {
    std::string out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (png == nullptr) return Result<std::string>::Failure(Tr("libpng cannot make a tile"));
    png_infop info = png_create_info_struct(png);
    // setjmp returns 0 at first and nonzero when a later libpng call fails, so this one branch
    // cleans up for all the calls below. Create no object with a destructor between here and the
    // end of those calls, since the jump back would skip it.
    if (info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return Result<std::string>::Failure(Tr("libpng cannot make a tile"));
    }
    png_set_write_fn(png, &out, &PngBytes::Append, &PngBytes::Flush);
    png_set_IHDR(png, info, kTileCells, kTileCells, 8, alpha ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // deflate's level 3 over rows less the row above: terrain changes little from one row to
    // the next, so the files are hardly larger than at libpng's level 6 with its adaptive
    // filters (about 2 % for a pyramid of 10 m tiles), in well under half the time, which
    // was most of the pyramid's
    png_set_compression_level(png, 3);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_UP);
    png_write_info(png, info);
    const std::size_t stride = static_cast<std::size_t>(kTileCells) * (alpha ? 4 : 3);
    for (std::int32_t row = 0; row < kTileCells; ++row) {
        png_write_row(png, const_cast<png_bytep>(pixels.data() + static_cast<std::size_t>(row) * stride));
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

// Tiles encoded and handed to the sink on threads of their own, while the pyramid is walked;
// at most a few tiles wait, so the memory stays that of a few tiles per thread.
class TileEncoder {
public:
    // The queue holds two tiles per thread, 8 for 4 threads. The sink is kept by reference and
    // must outlive the encoder.
    TileEncoder(unsigned threads, float noData, TerrainEncoding encoding, TileSink& sink)
        : noData_(noData), encoding_(encoding), sink_(sink), capacity_(2 * static_cast<std::size_t>(threads)) {
        for (unsigned i = 0; i < threads; ++i) workers_.emplace_back([this] { Work(); });
    }
    // Joins the workers when the owner returns early; after an explicit Finish no threads are left
    // and this does nothing more.
    ~TileEncoder() { (void)Finish(); }
    TileEncoder(const TileEncoder&) = delete;
    TileEncoder& operator=(const TileEncoder&) = delete;

    // False once a tile failed: the walk ends.
    bool Add(std::int32_t zoom, std::int64_t x, std::int64_t y, const std::vector<float>& cells) {
        std::unique_lock<std::mutex> lock(mutex_);
        // Holds the walk back while the queue is full. The test for a failure also ends the wait,
        // so the walk can stop without waiting for room.
        room_.wait(lock, [this] { return queue_.size() < capacity_ || !failure_.empty(); });
        if (!failure_.empty()) return false;
        // The cells are copied because the walk goes on using its buffer, first to shrink the tile
        // into its parent and then for the next tile.
        queue_.push_back(Job{zoom, x, y, cells});
        ++added_;
        ready_.notify_one();
        return true;
    }

    // Lets the workers empty the queue, then joins them and reports the first failure. No tile may
    // be added afterwards, as nothing would take it.
    Status Finish() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // Set under the lock, so a worker that has just tested the condition and is about to
            // sleep cannot miss the wake-up.
            done_ = true;
        }
        ready_.notify_all();
        for (std::thread& worker : workers_) worker.join();
        workers_.clear();
        std::lock_guard<std::mutex> lock(mutex_);
        return failure_.empty() ? Status::Success() : Status::Failure(failure_);
    }

    // Read without the lock, so call it from the thread that adds the tiles.
    std::uint64_t Added() const { return added_; }

private:
    struct Job {
        std::int32_t zoom;
        std::int64_t x;
        std::int64_t y;
        std::vector<float> cells;
    };

    void Work() {
        for (;;) {
            Job job;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                ready_.wait(lock, [this] { return !queue_.empty() || done_; });
                // An empty queue here means done_ is set; tiles still waiting at that point are
                // encoded first.
                if (queue_.empty()) return;
                job = std::move(queue_.front());
                queue_.pop_front();
                // After a failure the remaining tiles are taken off and dropped. The walk needs no
                // signal for them, as the failure already ends its wait.
                if (!failure_.empty()) continue;
            }
            room_.notify_one();
            // Encoding and Put run outside the lock so that the threads work in parallel; a sink
            // must therefore accept Put from several threads at once.
            Result<std::string> png = TerrainTilePng(job.cells, noData_, encoding_);
            Status put = png.ok() ? sink_.Put(job.zoom, job.x, job.y, png.value()) : png.status();
            if (!put.ok()) {
                std::lock_guard<std::mutex> lock(mutex_);
                // The first failure is kept, and the walk is woken in case it waits for room.
                if (failure_.empty()) failure_ = put.reason();
                room_.notify_all();
            }
        }
    }

    const float noData_;
    const TerrainEncoding encoding_;
    TileSink& sink_;
    const std::size_t capacity_;
    std::mutex mutex_;
    std::condition_variable ready_;
    std::condition_variable room_;
    std::deque<Job> queue_;
    bool done_ = false;
    // Guarded by mutex_. Empty stands for no failure, so a failing tile has to give a reason.
    std::string failure_;
    std::uint64_t added_ = 0;  // by the walking thread alone
    std::vector<std::thread> workers_;
};

// The walk over the pyramid, children before their parent.
class PyramidWalk {
public:
    PyramidWalk(GDALRasterBandH top, const TileRange& topRange, const MercatorBounds& bounds, std::int32_t minZoom,
                float noData, TileEncoder& encoder, WriteProgress* progress)
        : top_(top), noData_(noData), encoder_(encoder), progress_(progress) {
        // The lower zooms are worked out from the bounds, but the top range is taken as given,
        // because its first tile is the corner from which the raster is read.
        for (std::int32_t zoom = minZoom; zoom < topRange.zoom; ++zoom) ranges_.push_back(TilesCovering(bounds, zoom));
        ranges_.push_back(topRange);
        for (const TileRange& r : ranges_) {
            // Counts tiles without data too, as Build adds them to visited_ as well.
            total_ += static_cast<double>(r.lastX - r.firstX + 1) * static_cast<double>(r.lastY - r.firstY + 1);
        }
        minZoom_ = minZoom;
        // Sized once and never again, since Build holds references to its elements while it
        // recurses.
        children_.resize(ranges_.size());
    }

    Status Run() {
        const TileRange& first = ranges_.front();
        std::vector<float> cells;
        for (std::int64_t y = first.firstY; y <= first.lastY; ++y) {
            for (std::int64_t x = first.firstX; x <= first.lastX; ++x) {
                if (Status s = Build(minZoom_, x, y, cells); !s.ok()) return s;
            }
        }
        return Status::Success();
    }

private:
    // Fills `cells` with tile (x, y) of `zoom` and hands it on; `cells` is left empty when no
    // input reaches the tile.
    Status Build(std::int32_t zoom, std::int64_t x, std::int64_t y, std::vector<float>& cells) {
        // Clearing keeps the capacity, so the buffer is reused from tile to tile.
        cells.clear();
        const TileRange& range = ranges_[static_cast<std::size_t>(zoom - minZoom_)];
        // A parent at the edge of the range has children outside it; they come back empty, like
        // tiles without data.
        if (!range.Holds(x, y)) return Status::Success();
        if (progress_ != nullptr && !progress_->Written(std::min(1.0, visited_ / total_))) {
            return Status::Failure(Tr("not written, since the batch was interrupted"));
        }
        ++visited_;
        bool any = false;
        // Quarters whose child is empty keep this value.
        cells.assign(kTileValues, noData_);
        if (zoom == ranges_.back().zoom) {
            gdal::Quiet quiet;
            // The raster begins at the first tile of the range: with firstX 100, tile 102 starts
            // at column 2 * kTileCells.
            if (GDALRasterIO(top_, GF_Read, static_cast<int>((x - range.firstX) * kTileCells),
                             static_cast<int>((y - range.firstY) * kTileCells), kTileCells, kTileCells, cells.data(),
                             kTileCells, kTileCells, GDT_Float32, 0, 0) != CE_None) {
                return quiet.Failure(Tr("cannot read the warped tiles"));
            }
            any = std::any_of(cells.begin(), cells.end(), [this](float v) { return v != noData_; });
        } else {
            std::vector<float>& child = children_[static_cast<std::size_t>(zoom - minZoom_ + 1)];
            for (std::int64_t dy = 0; dy < 2; ++dy) {
                for (std::int64_t dx = 0; dx < 2; ++dx) {
                    // Tile (3, 5) has the children (6, 10), (7, 10), (6, 11) and (7, 11). All four
                    // use the same buffer, so each is shrunk before the next is built.
                    if (Status s = Build(zoom + 1, 2 * x + dx, 2 * y + dy, child); !s.ok()) return s;
                    if (child.empty()) continue;
                    any = true;
                    Shrink(child, static_cast<std::int32_t>(dx), static_cast<std::int32_t>(dy), cells);
                }
            }
        }
        // A tile without data is never handed on, so the sink receives only tiles with at least
        // one value.
        if (!any) {
            cells.clear();
            return Status::Success();
        }
        // The reason is left blank because WriteTilePyramid returns the encoder's own failure
        // ahead of the walk's.
        if (!encoder_.Add(zoom, x, y, cells)) return Status::Failure(std::string());
        return Status::Success();
    }

    // The child tile in quarter (dx, dy) of its parent: each cell the mean of the four below
    // it that have a value, no data where none has.
    void Shrink(const std::vector<float>& child, std::int32_t dx, std::int32_t dy, std::vector<float>& parent) const {
        constexpr std::int32_t half = kTileCells / 2;
        for (std::int32_t row = 0; row < half; ++row) {
            const float* upper = child.data() + static_cast<std::size_t>(2 * row) * kTileCells;
            const float* lower = upper + kTileCells;
            // Points into the parent's quarter: dy = 1 starts half a tile down, dx = 1 half a tile
            // across.
            float* out = parent.data() + static_cast<std::size_t>(dy * half + row) * kTileCells + dx * half;
            for (std::int32_t column = 0; column < half; ++column) {
                double sum = 0.0;
                int count = 0;
                for (const float v :
                     {upper[2 * column], upper[2 * column + 1], lower[2 * column], lower[2 * column + 1]}) {
                    // Values 10, 12, none and 14 give 36 / 3 = 12. The means are taken from
                    // elevations, not colours, so the rounding of the encoding does not build up
                    // from zoom to zoom.
                    if (v == noData_) continue;
                    sum += v;
                    ++count;
                }
                out[column] = count == 0 ? noData_ : static_cast<float>(sum / count);
            }
        }
    }

    GDALRasterBandH top_;
    float noData_;
    TileEncoder& encoder_;
    WriteProgress* progress_;
    double total_ = 0.0;  // the tiles of every zoom's range
    double visited_ = 0.0;
    std::int32_t minZoom_ = 0;
    std::vector<TileRange> ranges_;             // minZoom_ first
    std::vector<std::vector<float>> children_;  // one tile per zoom: the child being shrunk
};

}  // namespace

// Compares the cell size at zoom 0 with `metres` and takes the nearest power of two: a ratio of
// 2^13.4 gives zoom 13, and 2^13.6 gives 14, whose cells are finer than asked. `metres` must be
// above zero.
std::int32_t MaxZoomForCellSize(double metres) {
    const double zoom = std::round(std::log2(TileMetres(0) / kTileCells / metres));
    return static_cast<std::int32_t>(std::clamp(zoom, 0.0, static_cast<double>(kMaxTileZoom)));
}

TileRange TilesCovering(const MercatorBounds& bounds, std::int32_t zoom) {
    const double size = TileMetres(zoom);
    const auto last = static_cast<std::int64_t>(std::ldexp(1.0, zoom)) - 1;
    // Keeps bounds that reach past the edge of the world square on its outermost tiles.
    const auto clampTile = [last](double t) { return std::clamp(static_cast<std::int64_t>(t), std::int64_t{0}, last); };
    TileRange range;
    range.zoom = zoom;
    range.firstX = clampTile(std::floor((bounds.west + kMercatorHalfWorld) / size));
    // The last tile is the ceiling less one, so bounds that end exactly on a tile's edge do not
    // take in the next tile: an east edge at 5.0 tiles gives 4, and one at 5.2 gives 5.
    range.lastX = clampTile(std::ceil((bounds.east + kMercatorHalfWorld) / size) - 1.0);
    // Rows count from the north, so the northern bound gives the first row.
    range.firstY = clampTile(std::floor((kMercatorHalfWorld - bounds.north) / size));
    range.lastY = clampTile(std::ceil((kMercatorHalfWorld - bounds.south) / size) - 1.0);
    return range;
}

// The inverse of TilesCovering for one tile. At zoom 1, tile (1, 0) is the north-eastern quarter
// of the world, with west and south at 0.
MercatorBounds TileBounds(std::int32_t zoom, std::int64_t x, std::int64_t y) {
    const double size = TileMetres(zoom);
    MercatorBounds b;
    b.west = -kMercatorHalfWorld + static_cast<double>(x) * size;
    b.east = b.west + size;
    b.north = kMercatorHalfWorld - static_cast<double>(y) * size;
    b.south = b.north - size;
    return b;
}

Result<std::string> TerrainTilePng(const std::vector<float>& cells, float noData, TerrainEncoding encoding) {
    // Mapbox and terrarium tiles mark missing cells by transparency. The gsi encoding has a colour
    // for them and needs no fourth channel.
    const bool alpha = encoding != TerrainEncoding::Gsi;
    const std::size_t channels = alpha ? 4 : 3;
    std::vector<std::uint8_t> pixels(cells.size() * channels, 0);
    for (std::size_t i = 0; i < cells.size(); ++i) {
        std::uint8_t* pixel = pixels.data() + i * channels;
        if (cells[i] == noData) {
            if (!alpha) {
                pixel[0] = kGsiNoDataColour.red;
                pixel[1] = kGsiNoDataColour.green;
                pixel[2] = kGsiNoDataColour.blue;
            }
            // With an alpha channel the pixel keeps the zeros it was created with and so is fully
            // transparent.
            continue;
        }
        const std::optional<TerrainColour> colour = EncodeElevation(encoding, cells[i]);
        // One elevation outside the encoding fails the tile, and through the encoder the whole
        // pyramid.
        if (!colour) return Result<std::string>::Failure(OutOfEncodingReason(encoding, cells[i]));
        pixel[0] = colour->red;
        pixel[1] = colour->green;
        pixel[2] = colour->blue;
        if (alpha) pixel[3] = 255;
    }
    return WritePng(pixels, alpha);
}

Status WriteTilePyramid(GDALDatasetH source, float noData, const RasterChoices& choices, std::int32_t maxZoom,
                        const std::string& finalPath, TileSink& sink, PyramidFacts& facts, WriteProgress* progress) {
    // The walk finds its ranges by zoom - minZoom, so the smallest zoom must not exceed the
    // largest.
    if (choices.minZoom > maxZoom) {
        return Status::Failure(Format(Tr("--min-zoom {0} is above zoom {1}, the largest the cell size gives"),
                                      FormatInt(choices.minZoom), FormatInt(maxZoom)));
    }
    if (Status s = MercatorBoundsOf(source, facts.bounds); !s.ok()) return s;
    facts.minZoom = choices.minZoom;
    facts.maxZoom = maxZoom;
    const TileRange top = TilesCovering(facts.bounds, maxZoom);
    const MercatorBounds first = TileBounds(maxZoom, top.firstX, top.firstY);
    const MercatorBounds last = TileBounds(maxZoom, top.lastX, top.lastY);
    // Widened from the input's bounds to whole tiles, so that each raster cell is exactly one tile
    // cell. facts.bounds keeps the input's own extent.
    const MercatorBounds extent{first.west, last.south, last.east, first.north};
    const std::int64_t columns = (top.lastX - top.firstX + 1) * kTileCells;
    const std::int64_t rows = (top.lastY - top.firstY + 1) * kTileCells;
    if (columns > 2147483647 || rows > 2147483647) return Status::Failure(Tr("the mosaic would be too large"));
    // the largest zoom once, warped from the inputs; removed however the writing ends
    AtomicOutputPath warped;
    if (Status s = warped.Create(finalPath + ".warp.tif"); !s.ok()) return s;
    if (Status s = WarpIntoMercator(source, noData, extent, columns, rows, choices, warped.TempPath(), finalPath);
        !s.ok()) {
        return s;
    }
    gdal::Quiet quiet;
    gdal::Dataset dataset(GDALOpen(warped.TempPath().c_str(), GA_ReadOnly));
    if (!dataset) return quiet.Failure(Tr("cannot read the warped tiles"));
    // At least one worker is needed: with none the queue would have no capacity and the first Add
    // would wait forever.
    TileEncoder encoder(std::max(1u, choices.threads), noData, choices.encoding, sink);
    PyramidWalk walk(GDALGetRasterBand(dataset.get(), 1), top, facts.bounds, choices.minZoom, noData, encoder,
                     progress);
    const Status walked = walk.Run();
    // Called even when the walk failed, so that the threads are joined and the reason for an early
    // end is known. On success each counted tile has reached the sink by now.
    const Status encoded = encoder.Finish();
    facts.tiles = encoder.Added();
    // the encoder's failure is the reason the walk ended early
    if (!encoded.ok()) return encoded;
    return walked;
}

}  // namespace quorlin
