#include "host/entry.h"

#include "command/command.h"
#include "memory/auto.h"

namespace {
// Host objects are looked up afresh for every use and used only when the
// registry holds one of the expected class; none outlives the call.
template <typename T>
T* lookUp(const wchar_t* key)
{
    AcRxDictionary* registry = acrxSysRegistry();
    if (registry == nullptr) return nullptr;
    AcRxObject* entry = registry->at(key);
    if (entry == nullptr || !entryDerivesFrom(entry, T::desc())) return nullptr;
    return static_cast<T*>(entry);
}

AcRxDynamicLinker* dynamicLinker() { return lookUp<AcRxDynamicLinker>(L"DynamicLinker"); }
AcEdCommandStack* commandStack() { return lookUp<AcEdCommandStack>(L"ACAD_REGISTERED_COMMANDS"); }
}  // namespace

void initApplication()
{
    // Results are not examined: a command that was not added is simply not there.
    if (AcEdCommandStack* stack = commandStack()) {
        stack->addCommand(KELPORA_GROUP_NAME, KELPORA_GLOBAL_NAME, KELPORA_LOCAL_NAME, 0, commandMain,
                          nullptr, -1, commandResource(), nullptr);
    }
    acedRegisterOnIdleWinMsg(onIdle);
}

void unloadApplication()
{
    if (AcEdCommandStack* stack = commandStack()) stack->removeGroup(KELPORA_GROUP_NAME);
    autoModeEnabled = 0;
    acedRemoveOnIdleWinMsg(onIdle);
}

extern "C" AcRx::AppRetCode acrxEntryPoint(AcRx::AppMsgCode message, void* appId)
{
    switch (message) {
    case AcRx::kInitAppMsg:
        if (const AcRxDynamicLinker* linker = dynamicLinker()) linker->unlockApplication(appId);
        if (const AcRxDynamicLinker* linker = dynamicLinker()) linker->registerAppMDIAware(appId);
        initApplication();
        break;
    case AcRx::kUnloadAppMsg:
        unloadApplication();
        break;
    default:
        break;
    }
    return AcRx::kRetOK;
}
