// The terrain outputs of a build without libpng or SQLite: refused, with the reason.

#include "common/message_catalogue.h"
#include "raster/terrain_output.h"

namespace quorlin {

Status WriteTerrainOutput(GDALDatasetH, float, const RasterChoices&, double, const std::string&, std::string&,
                          WriteProgress*) {
    return Status::Failure(Tr("this build writes no terrain formats: it was made without libpng or SQLite"));
}

std::string TerrainOutputProblem(const RasterChoices& choices, const std::string&) {
    if (!IsTerrainFormat(choices.format)) return {};
    return Tr("this build writes no terrain formats: it was made without libpng or SQLite");
}

}  // namespace quorlin
