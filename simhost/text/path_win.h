// The path a Windows handle has open, for the host's loader and its bundle
// files alike (path_win.cpp).
#pragma once

#include <string>

#include "platform/win.h"

namespace sim {

// The path of the file or folder a handle has open, with every link and "." or
// ".." resolved, in the form every call takes (no \\?\ before it).
bool finalPath(HANDLE file, std::wstring& path);

}  // namespace sim
