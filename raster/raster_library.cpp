#include "raster/raster_library.h"

#ifdef _WIN32
#include <cpl_conv.h>
#include <ogr_srs_api.h>

#include <mutex>
#include <string>

#include "common/executable_path.h"
#endif

namespace quorlin {

void KeepRasterLibraryToItself() {
#ifdef _WIN32
    static std::once_flag once;
    std::call_once(once, [] {
        // a search path set here is the only one PROJ reads: the environment is not consulted
        const std::string data = ExecutableDirectory() + "share\\proj";
        const char* paths[] = {data.c_str(), nullptr};
        OSRSetPROJSearchPaths(paths);
        CPLSetConfigOption("GDAL_DRIVER_PATH", "disable");
    });
#endif
}

}  // namespace quorlin
