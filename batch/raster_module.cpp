// The raster writer module: GDAL and everything that uses it, loaded by quorlin2-cli only
// for a raster format. On Linux the program exports its symbols and the module calls
// its copy of the core; a Windows DLL has a copy of its own, which the entry point points at
// the program's message catalogue and list of temporary files to remove on an interruption.

#include <cstdint>
#include <memory>
#include <utility>

#include "batch/raster_output.h"
#include "raster/raster_library.h"
#include "raster/raster_writer.h"
#include "raster/terrain_output.h"

namespace quorlin {
namespace {

class GdalRasterOutput final : public RasterOutput {
public:
    // choices.threads: the jobs of the batch, every one free for the mosaic once all inputs are read
    explicit GdalRasterOutput(const RasterChoices& choices) : choices_(choices) {
        PrepareRasterLibrary(choices_);
        // the grid stays in the tile's own coordinates (the writer warps it into a zone through
        // EPSG, never through the settings file) and takes every cell
        conversion_.fillNoData = choices.fillNoData;
    }

    Status BeginMosaic(const std::string& path, std::vector<std::string> where) override {
        if (const std::string why = TerrainOutputProblem(choices_, path); !why.empty()) return Status::Failure(why);
        mosaic_ = std::make_unique<RasterMosaic>();
        return mosaic_->Create(path, choices_, std::move(where));
    }

    ConversionResult Convert(const WorkItem& item, std::size_t index, ArchiveReader& archives, unsigned threads,
                             ReadProgress* progress, std::string& warning) override {
        warning.clear();
        // a large tile is walked on the threads it is given, as its CSV would be
        ConversionChoices conversion = conversion_;
        conversion.threads = threads;
        if (mosaic_) {
            MosaicPartDestination part(*mosaic_, index);
            return ConvertWorkItem(item, archives, part, conversion, progress);
        }
        RasterChoices choices = choices_;
        choices.threads = threads;
        TileRasterDestination raster(item.outputPath, choices, warning);
        return ConvertWorkItem(item, archives, raster, conversion, progress);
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

#ifdef _WIN32
#define QUORLIN_MODULE_ENTRY __declspec(dllexport)
#else
#define QUORLIN_MODULE_ENTRY __attribute__((visibility("default")))
#endif

extern "C" QUORLIN_MODULE_ENTRY quorlin::RasterOutput* QuorlinMakeRasterOutput(const quorlin::RasterChoices& choices,
                                                                               const quorlin::RasterModuleHost& host) {
    quorlin::UseProgramTemporaryFileList(host.temporaryFiles);
    quorlin::UseProgramLanguage(host.language);
    quorlin::KeepRasterLibraryToItself();
    return new quorlin::GdalRasterOutput(choices);
}
