#include "common/platform_module.h"

#include <dlfcn.h>

namespace quorlin {

Result<void*> LoadModuleEntry(const std::string& path, const char* entry) {
    // local: the module's own libraries (GDAL's) stay out of the program's symbols; never
    // closed, since objects it made may live until the process ends
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) {
        const char* why = dlerror();
        return Result<void*>::Failure(why != nullptr ? why : "cannot load it");
    }
    void* address = dlsym(module, entry);
    if (address == nullptr) {
        const char* why = dlerror();
        return Result<void*>::Failure(why != nullptr ? why : "it has no entry point");
    }
    return address;
}

}  // namespace quorlin
