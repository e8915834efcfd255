// Driving the plug-in through its two exports, as AutoCAD does.
#include <cstring>

#include "simhost/loader/plugin.h"
#include "simhost/state/state.h"

namespace sim {
namespace {
// The application handle the host passes with every message.
int applicationHandle;
}  // namespace

Plugin::Plugin(std::string path, std::string folder)
    : path_(std::move(path)), folder_(std::move(folder)), appId_(&applicationHandle) {}

Plugin::~Plugin() { unloadLibrary(); }

AcRx::AppRetCode Plugin::send(int message)
{
    using EntryPoint = AcRx::AppRetCode (*)(AcRx::AppMsgCode, void*);
    auto entry = reinterpret_cast<EntryPoint>(symbol("acrxEntryPoint"));
    return entry ? entry(static_cast<AcRx::AppMsgCode>(message), appId_) : AcRx::kRetError;
}

std::uint32_t Plugin::apiVersion() const
{
    using Version = std::uint32_t (*)();
    auto version = reinterpret_cast<Version>(symbol("acrxGetApiVersion"));
    return version ? version() : 0;
}

std::vector<std::uint8_t> Plugin::apiVersionCode(std::size_t count) const
{
    std::vector<std::uint8_t> bytes(count);
    if (const void* code = symbol("acrxGetApiVersion")) std::memcpy(bytes.data(), code, count);
    return bytes;
}

bool Plugin::load()
{
    if (!loadLibrary()) return false;
    if (!importError_.empty()) {
        unloadLibrary();
        return false;
    }
    send(AcRx::kInitAppMsg);
    return true;
}

void Plugin::unload()
{
    if (!module_) return;
    send(AcRx::kUnloadAppMsg);
    unloadLibrary();
}

}  // namespace sim
