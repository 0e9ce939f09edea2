// The raster writer module: GDAL and everything that uses it, loaded by quorlin2-cli only
// for --format geotiff or cog. The program exports its symbols, so the module shares its
// message catalogue and its list of temporary files to remove on an interruption.

#include <cstdint>
#include <memory>
#include <utility>

#include "batch/raster_output.h"
#include "raster/raster_writer.h"

namespace quorlin {
namespace {

class GdalRasterOutput final : public RasterOutput {
public:
    // choices.threads: the jobs of the batch, every one free for the mosaic once all inputs are read
    explicit GdalRasterOutput(const RasterChoices& choices) : choices_(choices) {
        PrepareRasterLibrary(choices_);
        // the grid stays in the tile's own coordinates (the writer warps it into a zone through
        // EPSG, never through the settings file) and takes every cell, on one thread
        conversion_.fillNoData = choices.fillNoData;
    }

    Status BeginMosaic(const std::string& path, std::vector<std::string> where) override {
        mosaic_ = std::make_unique<RasterMosaic>();
        return mosaic_->Create(path, choices_, std::move(where));
    }

    ConversionResult Convert(const WorkItem& item, std::size_t index, ArchiveReader& archives, unsigned threads,
                             ReadProgress* progress, std::string& warning) override {
        warning.clear();
        if (mosaic_) {
            MosaicPartDestination part(*mosaic_, index);
            return ConvertWorkItem(item, archives, part, conversion_, progress);
        }
        RasterChoices choices = choices_;
        choices.threads = threads;
        TileRasterDestination raster(item.outputPath, choices, warning);
        return ConvertWorkItem(item, archives, raster, conversion_, progress);
    }

    Status CommitMosaic(std::string& warning, std::uint64_t& cells, WriteProgress* progress) override {
        return mosaic_->Commit(warning, cells, progress);
    }

    void AbandonMosaic() override {
        if (mosaic_) mosaic_->Abandon();
    }

private:
    RasterChoices choices_;
    ConversionChoices conversion_;
    std::unique_ptr<RasterMosaic> mosaic_;
};

}  // namespace
}  // namespace quorlin

extern "C" __attribute__((visibility("default"))) quorlin::RasterOutput* QuorlinMakeRasterOutput(
    const quorlin::RasterChoices& choices) {
    return new quorlin::GdalRasterOutput(choices);
}
