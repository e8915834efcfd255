// AutoCAD's autoloader in the simulated host: at start-up it reads each
// installed bundle, takes the modules whose requirements admit the running
// series, registers their listed commands, and loads a module only when one of
// its commands is first typed, then runs that command.
#include <algorithm>

#include "simhost/cmdline/host.h"
#include "simhost/text/text.h"

namespace sim {
namespace {

std::wstring rangeText(const BundleModule& module)
{
    if (module.seriesMin.empty() && module.seriesMax.empty()) return L"every series";
    if (module.seriesMax.empty()) return module.seriesMin + L" on";
    if (module.seriesMin.empty()) return L"up to " + module.seriesMax;
    if (module.seriesMin == module.seriesMax) return module.seriesMin;
    return module.seriesMin + L" to " + module.seriesMax;
}

std::wstring commandText(const std::wstring& global, const std::wstring& local)
{
    return global + L" (" + local + L")";
}

std::wstring listed(const BundleModule& module)
{
    std::wstring text;
    for (const BundleCommand& command : module.commands)
        text += (text.empty() ? L"" : L", ") + commandText(command.global, command.local);
    return text;
}

}  // namespace

void Host::startAs(const Series& series, std::vector<std::string> bundles)
{
    seriesGiven_ = true;
    series_ = series;
    bundles_ = std::move(bundles);
}

std::wstring Host::banner() const
{
    const std::wstring release = std::to_wstring(release_.apiRelease);
    if (!seriesGiven_)
        return L"AutoCAD " + std::to_wstring(release_.year) + L" (simulated host, release " + release +
               L"). HELP lists the host commands.";
    const int year = productYear(series_);
    return L"AutoCAD " + (year ? std::to_wstring(year) + L" " : L"") + L"(series " + seriesText(series_) +
           L", simulated on the host of release " + release + L"). HELP lists the host commands.";
}

bool Host::startAutoloader()
{
    bool ok = true;
    for (const std::string& dir : bundles_) {
        Bundle bundle;
        std::wstring error;
        if (!readBundle(dir, bundle, error)) {
            screen_.line(L"Autoloader: " + bundle.name + L" cannot be read: " + error + L".");
            ok = false;
            continue;
        }
        bool serving = false;
        for (BundleModule& module : bundle.modules) {
            if (!serves(module, series_)) continue;
            serving = true;
            const std::wstring what = L"Autoloader: " + bundle.name + L" serves AutoCAD " + seriesText(series_) +
                                      L" with " + module.moduleName + L" (" + rangeText(module) + L")";
            if (module.loadOnCommand && !module.commands.empty()) {
                screen_.line(what + L", loaded on first use of " + listed(module) + L".");
                onDemand_.push_back(std::move(module));
            } else {
                screen_.line(what + L", loaded at start-up.");
                ok = load(fromUtf8(module.path), module.folder) && ok;
            }
        }
        if (!serving)
            screen_.line(L"Autoloader: " + bundle.name + L" has no component for AutoCAD " + seriesText(series_) +
                         L" (Win64): nothing is loaded.");
    }
    return ok;
}

bool Host::demandLoad(const std::wstring& name)
{
    const std::wstring global = !name.empty() && name[0] == L'_' ? name.substr(1) : name;
    for (const BundleModule& module : onDemand_) {
        const bool listsIt = std::any_of(module.commands.begin(), module.commands.end(), [&](const BundleCommand& c) {
            return sameText(c.global, global) || sameText(c.local, name);
        });
        if (!listsIt) continue;
        const std::wstring file = baseName(fromUtf8(module.path));
        const bool loaded = std::any_of(applications_.begin(), applications_.end(), [&](const auto& application) {
            return sameText(baseName(fromUtf8(application->path())), file);
        });
        if (!loaded) {
            const std::size_t before = state().commands.size();
            if (!load(fromUtf8(module.path), module.folder)) return true;
            checkRegistered(module, before);
        }
        if (!runCommand(name)) screen_.line(L"Autoloader: " + file + L" has no command " + upper(name) + L".");
        return true;
    }
    return false;
}

// The module must register exactly what the bundle lists: AutoCAD takes the
// listed names at start-up, so a name the module then does not add fails in
// front of the user, and one it adds unlisted cannot load it.
void Host::checkRegistered(const BundleModule& module, std::size_t commandsBefore)
{
    const std::wstring file = baseName(fromUtf8(module.path));
    const auto& commands = state().commands;
    const std::vector<Command> added(commands.begin() + static_cast<std::ptrdiff_t>(std::min(commandsBefore, commands.size())),
                                     commands.end());
    for (const BundleCommand& want : module.commands) {
        const bool found = std::any_of(added.begin(), added.end(), [&](const Command& c) {
            return c.group == module.group && c.globalName == want.global && c.localName == want.local;
        });
        if (!found)
            screen_.line(L"Autoloader: " + file + L" does not register " + commandText(want.global, want.local) +
                         L" in group " + module.group + L", which " + module.bundleName + L" lists.");
    }
    for (const Command& c : added) {
        const bool inList = c.group == module.group && std::any_of(module.commands.begin(), module.commands.end(),
            [&](const BundleCommand& want) { return c.globalName == want.global && c.localName == want.local; });
        if (!inList)
            screen_.line(L"Autoloader: " + file + L" registers " + commandText(c.globalName, c.localName) + L" in group " +
                         c.group + L", which " + module.bundleName + L" does not list.");
    }
}

}  // namespace sim
