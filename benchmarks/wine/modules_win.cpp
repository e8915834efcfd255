// Loading the floors and the deliverable for the benchmark under Wine.
#include "benchmarks/wine/modules.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "benchmarks/wine/standins.h"
#include "simhost/windows/calls.h"

namespace bench {
namespace {

// The simulated host's functions, which this program holds and exports under
// the C names that simcore.dll gives them; by the decorated names the
// deliverable of this release imports (generated from builds/releases.json).
struct HostFunction {
    const char* decorated;
    const char* exported;
};
const HostFunction hostFunctions[] = {
#include "host_functions.inc"
};

const HostFunction* hostFunction(const char* name)
{
    for (const HostFunction& f : hostFunctions)
        if (std::strcmp(f.decorated, name) == 0) return &f;
    return nullptr;
}

std::string joined(const std::vector<std::string>& items)
{
    std::string out;
    for (const std::string& item : items) out += (out.empty() ? "" : ", ") + item;
    return out;
}

}  // namespace

void fail(const std::string& message)
{
    std::fprintf(stderr, "idle benchmark: %s\n", message.c_str());
    std::exit(1);
}

HMODULE loadFloors(const std::string& path)
{
    const HMODULE floors = LoadLibraryA(path.c_str());
    if (!floors) fail("cannot load the floors " + path + " (Windows error " + std::to_string(GetLastError()) + ")");
    const std::vector<std::string> left = sim::bindImports(floors, bench::standIn);
    if (!left.empty()) fail("the floors import what the idle path has no stand-in for: " + joined(left));
    return floors;
}

Idle loadPlugin(sim::Plugin& plugin)
{
    sim::reset();
    if (!plugin.loadLibrary()) fail("cannot load " + plugin.path() + ": " + plugin.loadError());
    if (!plugin.importError().empty()) fail("cannot load " + plugin.path() + ": " + plugin.importError());
    const HMODULE self = GetModuleHandleW(nullptr);
    const std::vector<std::string> left = sim::bindImports(
        GetModuleHandleA(plugin.path().c_str()), [&](const char* name) -> const void* {
            if (const void* standIn = bench::standIn(name)) return standIn;
            const HostFunction* f = hostFunction(name);
            if (!f) return nullptr;  // Windows' own, outside the idle path
            return reinterpret_cast<const void*>(GetProcAddress(self, f->exported));
        });
    std::vector<std::string> unbound;
    for (const std::string& name : left)
        if (hostFunction(name.c_str())) unbound.push_back(name);
    if (!unbound.empty()) fail("host functions not bound: " + joined(unbound));
    plugin.send(AcRx::kInitAppMsg);
    if (sim::state().idleCallbacks.size() != 1) fail(plugin.path() + " registered no idle callback");
    return sim::state().idleCallbacks.front();
}

// A call between modules more than 4 GB apart costs more than one within 4 GB;
// Wine puts a DLL that it must relocate below 4 GB, far from the program, so
// the deliverable and the floors must both have had their own bases.
void checkPlacement(const void* program, const void* plugin, const void* floors)
{
    const auto at = [](const void* p) { return reinterpret_cast<std::uintptr_t>(p); };
    const std::uintptr_t low = std::min({at(program), at(plugin), at(floors)});
    const std::uintptr_t high = std::max({at(program), at(plugin), at(floors)});
    if (high - low < (std::uintptr_t{1} << 32)) return;
    char bases[128];
    std::snprintf(bases, sizeof bases, " (%p, %p and %p)", program, plugin, floors);
    fail(std::string("the program, the plug-in and the floors were loaded more than 4 GB apart") + bases +
         "; the figures would compare placements");
}

}  // namespace bench
