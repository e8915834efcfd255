// Windows' headers as platform/win.h takes them, lean, for the precompiled
// header of the simulated Windows hosts (builds/pch.cmake). A file that
// includes <windows.h> itself gets the lean set too.
#pragma once
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#include <psapi.h>
#include <shellapi.h>
