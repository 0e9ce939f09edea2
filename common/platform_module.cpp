#include "common/platform_module.h"

#ifdef _WIN32
#include <windows.h>

#include "common/platform_file.h"
#include "common/platform_text.h"
#include "common/status.h"
#else
#include <dlfcn.h>
#endif

namespace quorlin {

#ifdef _WIN32

Result<void*> LoadModuleEntry(const std::string& path, const char* entry) {
    // the DLLs the module itself needs come from its own folder and the system's, never from
    // the current folder or PATH, where another program's GDAL may lie; never freed, since
    // objects it made may live until the process ends
    HMODULE module = LoadLibraryExW(WideFromUtf8(path).c_str(), nullptr,
                                    LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (module == nullptr) return Result<void*>::Failure(SystemErrorText(ErrorFromSystem(GetLastError())));
    FARPROC address = GetProcAddress(module, entry);
    if (address == nullptr) return Result<void*>::Failure(SystemErrorText(ErrorFromSystem(GetLastError())));
    return reinterpret_cast<void*>(address);
}

#else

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

#endif

}  // namespace quorlin
