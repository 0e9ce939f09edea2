#include "batch/raster_output.h"

#include "common/message_catalogue.h"

namespace quorlin {

// GDAL is not part of the Windows build
Result<std::unique_ptr<RasterOutput>> LoadRasterOutput(const RasterChoices&) {
    return Result<std::unique_ptr<RasterOutput>>::Failure(Tr("raster output needs the Linux build"));
}

}  // namespace quorlin
