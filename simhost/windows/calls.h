// The Windows host answers some of the plug-in's Windows calls itself, by
// rewriting the plug-in's import slots, so that a test can make the real binary
// see a failure or a chosen value. Without a scripted answer a call goes on
// to Windows; every trim and shell call is recorded either way.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/win.h"

namespace sim {

// Rebinds a loaded module's imports by name: target(name) gives the function
// the import's slot is to call, or nullptr to leave it as the loader bound it.
// Returns the imports left so (an import by ordinal: its library's name and
// "ordinal"). The benchmark under Wine binds every import with it.
std::vector<std::string> bindImports(HMODULE module, const std::function<const void*(const char*)>& target);

// Points the module's imports of GetTickCount, IsIconic, K32EmptyWorkingSet,
// K32GetProcessMemoryInfo and ShellExecuteW at the host's answers.
void interposeImports(HMODULE module);

}  // namespace sim
