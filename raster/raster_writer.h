#pragma once
// Elevation grids written as GeoTIFF or Cloud-Optimized GeoTIFF through GDAL: Float32, the
// grid's no-data value, DEFLATE with the floating-point predictor, BigTIFF where the size may
// need it. Each raster appears whole at its name or not at all (convert/output_file.h), so a
// failure leaves an earlier raster of that name intact.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "batch/batch_options.h"
#include "common/read_progress.h"
#include "common/status.h"
#include "convert/elevation_grid.h"
#include "convert/grid_destination.h"
#include "convert/output_file.h"
#include "raster/raster_crs.h"

namespace quorlin {

// Registers GDAL's drivers and bounds its block cache; once, before any raster is written.
void PrepareRasterLibrary(const RasterChoices& choices);

// Writes one tile's grid to `path`. `warning` is set when the datum could only be named
// (RasterCrs::warning).
Status WriteTileRaster(const ElevationGrid& grid, const RasterChoices& choices, const std::string& path,
                       std::string& warning);

class StreamedGeoTiff;

// A tile's own raster at `path` as a destination of Convert, which sets `warning`, a reference
// that must outlive it. A GeoTIFF in the tile's own grid is written while the walk goes on: a
// thread of its own makes the file as the walk starts and hands each band of blocks to GDAL's
// compressing threads once the walk has made its rows final, and the commit writes the rest.
// Otherwise (a COG, a zone) the raster is written from the whole grid on the commit
// (WriteTileRaster).
class TileRasterDestination final : public GridDestination {
public:
    TileRasterDestination(std::string path, const RasterChoices& choices, std::string& warning);
    ~TileRasterDestination() override;
    TileRasterDestination(const TileRasterDestination&) = delete;
    TileRasterDestination& operator=(const TileRasterDestination&) = delete;
    std::string FilePath() const override { return path_; }
    FinalRows* GridRows() override;

private:
    Status Opened(const ElevationGrid& grid) override;
    Status Store(const ElevationGrid& grid) override;
    void Dropped() override;

    std::string path_;
    const RasterChoices& choices_;
    std::string& warning_;
    std::unique_ptr<AtomicOutputPath> out_;  // while the GeoTIFF is written as the walk goes on
    std::unique_ptr<StreamedGeoTiff> streamed_;
};

class RasterMosaic;

// Input `index` of a mosaic as a destination of Convert: its grid goes to the mosaic on the
// commit (RasterMosaic::AddPart).
class MosaicPartDestination final : public GridDestination {
public:
    MosaicPartDestination(RasterMosaic& mosaic, std::size_t index) : mosaic_(mosaic), index_(index) {}

private:
    Status Store(const ElevationGrid& grid) override;

    RasterMosaic& mosaic_;
    std::size_t index_;
};

// One raster over the union of many tiles: each tile goes to a raster of its own in a scratch
// folder beside the mosaic, and the commit lays them block by block on one grid there and
// translates that into the mosaic, so memory grows neither with the mosaic nor with the
// number of tiles over one place. Where tiles overlap the first input with a value wins; gaps are no-data. Tiles of
// different cell sizes, grid alignments or datums are refused, with their names.
class RasterMosaic {
public:
    RasterMosaic() = default;
    ~RasterMosaic();
    RasterMosaic(const RasterMosaic&) = delete;
    RasterMosaic& operator=(const RasterMosaic&) = delete;

    // `parts` inputs, named `where` in input order.
    Status Create(const std::string& path, const RasterChoices& choices, std::vector<std::string> where);
    // The grid of input `index`; inputs may be added from several threads at once.
    Status AddPart(std::size_t index, const ElevationGrid& grid);
    // Writes the mosaic of the parts added; `warning` as for WriteTileRaster; `cells` becomes
    // the mosaic's cells with a value, each once where tiles overlap. `progress` (may be
    // null) hears how far it has come, and a false from it stops the writing.
    Status Commit(std::string& warning, std::uint64_t& cells, WriteProgress* progress = nullptr);
    // Leaves an earlier file of the mosaic's name as it was.
    void Abandon();

private:
    struct Part {
        bool present = false;
        std::int32_t columns = 0;
        std::int32_t rows = 0;
        double west = 0.0;
        double north = 0.0;
        double width = 0.0;
        double height = 0.0;
        float noData = kRasterNoData;
        RasterCrs crs;
        std::string file;
        int listed = -1;  // its token on the list an interruption removes
    };
    std::string path_;
    AtomicOutputPath out_;  // where the mosaic is written, reserved by Create
    RasterChoices choices_;
    std::vector<std::string> where_;
    std::string scratch_;  // with its trailing separator; empty when none was made
    std::vector<Part> parts_;
    int laidListed_ = -1;
    int scratchListed_ = -1;
    std::mutex mutex_;
};

}  // namespace quorlin
