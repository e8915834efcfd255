// The plug-in's side of the host contract (see platform/arx.h).
#pragma once

#include "builds/release.h"
#include "platform/arx.h"

#define KELPORA_GROUP_NAME L"DIZEZORARUV_" KELPORA_YEAR_TEXT L"_COMMANDS"
#define KELPORA_GLOBAL_NAME L"DIZEZORARUV_" KELPORA_YEAR_TEXT L"_RUN"
#define KELPORA_LOCAL_NAME L"dizezoraruv_" KELPORA_YEAR_TEXT

extern "C" {
KELPORA_EXPORT AcRx::AppRetCode acrxEntryPoint(AcRx::AppMsgCode message, void* appId);
// Written in assembly: the version must also stand in bytes 2 to 5 of its code.
KELPORA_EXPORT uint32_t acrxGetApiVersion();
}

void initApplication();
void unloadApplication();
