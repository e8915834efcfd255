// A plug-in module loaded as AutoCAD loads it and driven through its two exports.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/arx.h"

namespace sim {

// The plug-in module and its two exports.
class Plugin {
public:
    // folder: when given (resolved, as a bundle's), the file that is loaded
    // must lie inside it as it is opened for the load, whatever changed since
    // the path was checked.
    explicit Plugin(std::string path, std::string folder = {});
    ~Plugin();
    Plugin(const Plugin&) = delete;
    Plugin& operator=(const Plugin&) = delete;

    bool loadLibrary();          // loading alone: no message is sent
    void unloadLibrary();
    bool loaded() const { return module_ != nullptr; }

    AcRx::AppRetCode send(int message);
    std::uint32_t apiVersion() const;
    // The first bytes of the acrxGetApiVersion export's code.
    std::vector<std::uint8_t> apiVersionCode(std::size_t count) const;

    // What AutoCAD does: load the library and send init; send unload and free it.
    bool load();
    void unload();

    bool exports(const char* name) const { return symbol(name) != nullptr; }
    const std::string& path() const { return path_; }
    // Why the last loadLibrary failed, in words for the user.
    const std::string& loadError() const { return loadError_; }
    // The imports that no DLL of the host exports, in words for the user, or
    // empty. A loader may bind them to stubs that fail when called, so a file
    // with any must get no message.
    const std::string& importError() const { return importError_; }

private:
    void* symbol(const char* name) const;
    std::string path_;
    std::string folder_;
    std::string loadError_;
    std::string importError_;
    void* module_ = nullptr;
    // A bundle's module stays open while loaded (a descriptor or a handle), -1 for none.
    std::intptr_t heldFile_ = -1;
    void* appId_ = nullptr;
};

}  // namespace sim
