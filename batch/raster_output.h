#pragma once
// The rasters of a batch (--format geotiff or cog): one per item where its CSV would go, or
// one mosaic of all items (--merge). The writer lives in a module beside the program
// (quorlin2-raster.so, on Windows quorlin2-raster.dll), built where GDAL is found and loaded
// only when a raster is asked for, so a CSV run neither loads GDAL nor needs it installed.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "batch/batch_options.h"
#include "common/interrupt_cleanup.h"
#include "common/message_catalogue.h"
#include "common/read_progress.h"
#include "common/result.h"
#include "common/status.h"
#include "convert/work_items.h"

namespace quorlin {

class RasterOutput {
public:
    virtual ~RasterOutput() = default;
    // Makes the mosaic ready for the items named `where`, in input order.
    virtual Status BeginMosaic(const std::string& path, std::vector<std::string> where) = 0;
    // Converts item `index` through ConvertWorkItem: its own raster at item.outputPath, or its
    // part of the mosaic. `warning` is set when the user should hear how its datum was
    // written. Any thread; the raster may be compressed on `threads` threads. `progress`
    // hears how far the item is read, as ConvertWorkItem tells it.
    virtual ConversionResult Convert(const WorkItem& item, std::size_t index, ArchiveReader& archives, unsigned threads,
                                     ReadProgress* progress, std::string& warning) = 0;
    // Writes the mosaic, telling `progress` (may be null) how far it has come; a false from it
    // stops the writing, which then fails and leaves nothing. `cells` becomes the mosaic's
    // cells with a value, each once where tiles overlap.
    virtual Status CommitMosaic(std::string& warning, std::uint64_t& cells, WriteProgress* progress) = 0;
    virtual void AbandonMosaic() = 0;
};

// The raster writer for these choices, or why this build or installation has none.
Result<std::unique_ptr<RasterOutput>> LoadRasterOutput(const RasterChoices& choices);

// The raster name of an item: its CSV name with ".tif" for ".csv" (".mbtiles" for MBTiles).
std::string RasterPathFor(const std::string& csvPath, OutputFormat format = OutputFormat::GeoTiff);

// What the program shares with the module: a Linux module calls the program's own copy of the
// core, while a Windows DLL carries a copy of its own, which the module points at these before
// it does anything else.
struct RasterModuleHost {
    TemporaryFileList temporaryFiles;  // an interruption removes the module's files too
    ChosenLanguage language;           // the module's reasons in the user's language
};

// The module's one entry point, named kRasterModuleEntry; the caller owns the result.
using MakeRasterOutputFunction = RasterOutput* (*)(const RasterChoices& choices, const RasterModuleHost& host);
inline constexpr const char* kRasterModuleEntry = "QuorlinMakeRasterOutput";
#ifdef _WIN32
inline constexpr const char* kRasterModuleName = "quorlin2-raster.dll";
#else
inline constexpr const char* kRasterModuleName = "quorlin2-raster.so";
#endif
// where the module lies below the programs' folder: a DLL beside the programs, which Windows
// searches there, a Linux module in a folder of its own
#ifdef _WIN32
inline constexpr const char* kRasterModuleFolder = "";
#else
inline constexpr const char* kRasterModuleFolder = "modules/";
#endif

}  // namespace quorlin
