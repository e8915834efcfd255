// Loading ObjectARX applications as AutoCAD does, refusing those of another
// release, and accounting for them at the end.
#include "simhost/cmdline/host.h"

#include "simhost/text/text.h"

namespace sim {

bool Host::load(const std::wstring& path, const std::string& folder)
{
    const std::wstring name = baseName(path);
    for (const auto& application : applications_) {
        if (sameText(baseName(fromUtf8(application->path())), name)) {
            screen_.line(name + L" is already loaded.");
            return false;
        }
    }
    auto application = std::make_unique<Plugin>(toUtf8(path), folder);
    if (!application->loadLibrary()) {
        screen_.line(name + L" cannot be loaded: " + fromUtf8(application->loadError()) + L".");
        return false;
    }
    std::wstring refusal;
    if (!application->exports("acrxEntryPoint") || !application->exports("acrxGetApiVersion")) {
        refusal = L"it does not export acrxEntryPoint and acrxGetApiVersion";
    } else {
        // The version is both returned and written in the export's code, as
        // AutoCAD may read it without calling.
        const std::uint32_t returned = application->apiVersion();
        const std::vector<std::uint8_t> code = application->apiVersionCode(6);
        const std::uint32_t written = code[2] | code[3] << 8 | code[4] << 16 | static_cast<std::uint32_t>(code[5]) << 24;
        const std::uint32_t ours = static_cast<std::uint32_t>(release_.apiRelease) << 16;
        if (returned != written)
            refusal = L"acrxGetApiVersion returns " + hex(returned) + L" but bytes 2 to 5 of its code hold " + hex(written);
        else if (returned != ours)
            refusal = L"it is built for release " + std::to_wstring(returned >> 16) + L" (API version " + hex(returned) +
                      L"), and this host is AutoCAD " + std::to_wstring(release_.year) + L", release " +
                      std::to_wstring(release_.apiRelease);
    }
    // After the version, which names the likelier mistake: a file of another release.
    if (refusal.empty() && !application->importError().empty()) {
        application->unloadLibrary();
        screen_.line(name + L" cannot be loaded: " + fromUtf8(application->importError()) + L".");
        return false;
    }
    if (!refusal.empty()) {
        application->unloadLibrary();
        screen_.line(name + L" refused: " + refusal + L".");
        return false;
    }
    const std::uint32_t version = application->apiVersion();
    application->send(AcRx::kInitAppMsg);
    screen_.line(name + L" loaded, API version " + hex(version) + L" (release " + std::to_wstring(version >> 16) + L").");
    applications_.push_back(std::move(application));
    return true;
}

void Host::unload(std::size_t index)
{
    const std::wstring name = baseName(fromUtf8(applications_[index]->path()));
    applications_[index]->unload();
    applications_.erase(applications_.begin() + static_cast<std::ptrdiff_t>(index));
    screen_.line(name + L" unloaded.");
}

int Host::finish()
{
    while (!applications_.empty()) unload(applications_.size() - 1);
    screen_.startLine();
    int code = 0;
    if constexpr (KELPORA_PROMPT_ACSTRING) {
        const State& s = state();
        std::wstring report = L"AcPal heap: " + std::to_wstring(s.heapBlocksAllocated) + L" blocks allocated, " +
                              std::to_wstring(s.liveHeapBlocks) + L" not released";
        if (s.liveHeapBlocks != 0) report += L" (" + std::to_wstring(s.liveHeapBytes) + L" bytes)";
        report += L".";
        if (s.foreignHeapFrees != 0)
            report += L" acHeapFree was given " + std::to_wstring(s.foreignHeapFrees) + L" blocks it had not allocated.";
        screen_.line(report);
        if (s.liveHeapBlocks != 0 || s.foreignHeapFrees != 0) code = 3;
    }
    return code;
}

}  // namespace sim
