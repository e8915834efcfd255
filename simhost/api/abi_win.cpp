// The host API for the deliverables, built by MSVC's rules whatever compiler
// builds this host: every function a plain C export (the host DLLs forward the
// decorated names to them, see windows_hosts.cmake), every object a vtable
// pointer to a table laid out slot by slot from the release table. A slot the
// host does not serve ends the host with its number: a plug-in that calls a
// wrong slot fails at once instead of calling the wrong function.
#include <array>
#include <cstdarg>
#include <cstdio>

#include "simhost/api/host_api.h"
#include "simhost/windows/main_window.h"
#include "simhost/windows/record.h"

namespace sim {
namespace {

// Slot counts: past the last slot the deliverables call.
constexpr std::size_t objectSlots = 7;
constexpr std::size_t dictionarySlots = KELPORA_SLOT_AcRxDictionary_at + 1;
constexpr std::size_t linkerSlots = KELPORA_SLOT_AcRxDynamicLinker_registerAppMDIAware + 1;
constexpr std::size_t stackSlots = KELPORA_SLOT_AcEdCommandStack_removeGroup + 1;

const char* const tableNames[] = {"AcRxClass", "AcRxDictionary", "AcRxDynamicLinker", "AcEdCommandStack"};

template <int Table, int Slot>
void unservedSlot()
{
    std::fprintf(stderr, "The plug-in called slot %d (byte offset %d) of the %s vtable, which this host does not serve.\n",
                 Slot, Slot * 8, tableNames[Table]);
    std::fflush(stderr);
    TerminateProcess(GetCurrentProcess(), 70);  // not ExitProcess: see cmdline/exe_win.cpp
}

template <int Table, std::size_t N, std::size_t... Slot>
std::array<const void*, N> unserved(std::index_sequence<Slot...>)
{
    return {reinterpret_cast<const void*>(&unservedSlot<Table, static_cast<int>(Slot)>)...};
}

// An object as the plug-in sees it: the vtable pointer at offset 0.
struct Object {
    const void* const* vtable;
    int id;  // HostClass for a class, HostObject otherwise
};

Object classObjects[hostClassCount];
Object registryObject, linkerObject, stackObject;
// The empty resource instance: nothing the plug-in reads, only its address.
const struct { void* reserved[2]; } emptyResource = {};

Object* classObject(HostClass c) { return c == HostClass::None ? nullptr : &classObjects[static_cast<int>(c)]; }
HostClass hostClass(const Object* cls) { return static_cast<HostClass>(cls->id); }

// The member functions, 'this' first, as MSVC passes it.
Object* objectClass(const Object*) { return classObject(HostClass::Object); }
Object* linkerClass(const Object*) { return classObject(classOf(HostObject::Linker)); }
Object* stackClass(const Object*) { return classObject(classOf(HostObject::Stack)); }

Object* dictionaryAt(const Object*, const wchar_t* key)
{
    switch (registryAt(key)) {
    case HostObject::Linker: return &linkerObject;
    case HostObject::Stack: return &stackObject;
    default: return nullptr;
    }
}

bool linkerUnlock(const Object*, void* appId) { return unlockApplication(appId); }
bool linkerRegisterMDIAware(const Object*, void* appId) { return registerAppMDIAware(appId); }

Acad::ErrorStatus stackAddCommand(Object*, const wchar_t* groupName, const wchar_t* globalName,
                                  const wchar_t* localName, Adesk::Int32 commandFlags, AcRxFunctionPtr function,
                                  void* uiContext, int functionCode, const void* resource, void* commandOut)
{
#if KELPORA_COMMAND_RESOURCE_MODULE
    const wchar_t* resourceText = resource == nullptr ? L"null module" : L"module";
#else
    const wchar_t* resourceText = resource == &emptyResource ? L"empty resource" : L"resource";
#endif
    return addCommand(groupName, globalName, localName, commandFlags, function, uiContext, functionCode, resourceText,
                      commandOut);
}

Acad::ErrorStatus stackRemoveGroup(Object*, const wchar_t* groupName) { return removeGroup(groupName); }

template <typename Function>
const void* slot(Function f) { return reinterpret_cast<const void*>(f); }

std::array<const void*, objectSlots> classTable = [] {
    auto t = unserved<0, objectSlots>(std::make_index_sequence<objectSlots>());
    t[KELPORA_SLOT_AcRxObject_isA] = slot(&objectClass);
    return t;
}();
std::array<const void*, dictionarySlots> dictionaryTable = [] {
    auto t = unserved<1, dictionarySlots>(std::make_index_sequence<dictionarySlots>());
    t[KELPORA_SLOT_AcRxObject_isA] = slot(&objectClass);
    t[KELPORA_SLOT_AcRxDictionary_at] = slot(&dictionaryAt);
    return t;
}();
std::array<const void*, linkerSlots> linkerTable = [] {
    auto t = unserved<2, linkerSlots>(std::make_index_sequence<linkerSlots>());
    t[KELPORA_SLOT_AcRxObject_isA] = slot(&linkerClass);
    t[KELPORA_SLOT_AcRxDynamicLinker_unlockApplication] = slot(&linkerUnlock);
    t[KELPORA_SLOT_AcRxDynamicLinker_registerAppMDIAware] = slot(&linkerRegisterMDIAware);
    return t;
}();
std::array<const void*, stackSlots> stackTable = [] {
    auto t = unserved<3, stackSlots>(std::make_index_sequence<stackSlots>());
    t[KELPORA_SLOT_AcRxObject_isA] = slot(&stackClass);
    t[KELPORA_SLOT_AcEdCommandStack_addCommand] = slot(&stackAddCommand);
    t[KELPORA_SLOT_AcEdCommandStack_removeGroup] = slot(&stackRemoveGroup);
    return t;
}();

const bool objectsMade = [] {
    for (int i = 0; i < hostClassCount; ++i) classObjects[i] = {classTable.data(), i};
    registryObject = {dictionaryTable.data(), static_cast<int>(HostObject::None)};
    linkerObject = {linkerTable.data(), static_cast<int>(HostObject::Linker)};
    stackObject = {stackTable.data(), static_cast<int>(HostObject::Stack)};
    return true;
}();

}  // namespace
}  // namespace sim

using sim::Object;

extern "C" {

Object* simhost_acrxSysRegistry() { return &sim::registryObject; }
Object* simhost_AcRxDynamicLinker_desc() { return sim::classObject(sim::HostClass::Linker); }
Object* simhost_AcEdCommandStack_desc() { return sim::classObject(sim::HostClass::Stack); }
const void* simhost_AcRxResourceInstance_empty() { return &sim::emptyResource; }

#if KELPORA_CLASS_TEST_MEMBER
// The member form, the class as 'this': a class test on no class crashes, as in the real host.
bool simhost_AcRxClass_isDerivedFrom(const Object* self, const Object* base)
{
    return sim::derives(sim::hostClass(self), sim::hostClass(base));
}
#else
bool simhost_AcRxClass_isDerivedFrom(const Object* cls, const Object* base)
{
    return cls != nullptr && sim::derives(sim::hostClass(cls), sim::hostClass(base));
}
#endif

#define KELPORA_HOST_FUNCTION(name) simhost_##name
#include "simhost/api/abi_functions.inc"

}  // extern "C"
