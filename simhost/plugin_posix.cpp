// Loading the plug-in as a shared module: dlclose really unloads it, so a new
// load starts with fresh process-wide state, as a new LoadLibrary does.
#include <dlfcn.h>

#include <cstdio>
#include <cstring>

#include "simhost/sim.h"

namespace sim {

bool Plugin::loadLibrary()
{
    if (module_) return true;
    module_ = dlopen(path_.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module_) {
        loadError_ = dlerror();
        std::fprintf(stderr, "cannot load %s: %s\n", path_.c_str(), loadError_.c_str());
    }
    return module_ != nullptr;
}

void Plugin::unloadLibrary()
{
    if (module_) dlclose(module_);
    module_ = nullptr;
}

void* Plugin::symbol(const char* name) const { return module_ ? dlsym(module_, name) : nullptr; }

}  // namespace sim
