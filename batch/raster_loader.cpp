/*
 * Loads the raster module from its folder below the program's and lets its entry point build the
 * writer; a failed load becomes a reason naming GDAL and the module.
 */
#include "batch/raster_output.h"

#include "common/executable_path.h"
#include "common/interrupt_cleanup.h"
#include "common/message_catalogue.h"
#include "common/platform_module.h"

namespace quorlin {

Result<std::unique_ptr<RasterOutput>> LoadRasterOutput(const RasterChoices& choices) {
    const std::string path = ExecutableDirectory() + kRasterModuleFolder + kRasterModuleName;
    Result<void*> entry = LoadModuleEntry(path, kRasterModuleEntry);
    if (!entry.ok()) {
        return Result<std::unique_ptr<RasterOutput>>::Failure(
            Format(Tr("raster output needs GDAL and the module {0}: {1}"), kRasterModuleName, entry.reason()));
    }
    // The symbol carries no type, so nothing checks this cast: the module's signature must match
    // MakeRasterOutputFunction.
    const auto make = reinterpret_cast<MakeRasterOutputFunction>(entry.value());
    return std::unique_ptr<RasterOutput>(
        make(choices, RasterModuleHost{ProgramTemporaryFileList(), ProgramLanguage()}));
}

}  // namespace quorlin
