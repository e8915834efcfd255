// The host's runtime registry, its classes, the dynamic linker and the command stack.
#include <cwctype>
#include <map>

#include "simhost/sim.h"

namespace sim {
namespace {

struct SimClass : AcRxClass {
    SimClass(const wchar_t* className, const SimClass* base) : name(className), parent(base) {}
    const wchar_t* name;
    const SimClass* parent;
};

const SimClass objectClass{L"AcRxObject", nullptr};
const SimClass linkerClass{L"AcRxDynamicLinker", &objectClass};
const SimClass stackClass{L"AcEdCommandStack", &objectClass};
const SimClass derivedLinkerClass{L"AcRxDynamicLinkerEx", &linkerClass};
const SimClass derivedStackClass{L"AcEdCommandStackEx", &stackClass};
const SimClass otherClass{L"AcDbDictionary", &objectClass};

// Reads the class itself, as the real host does: a class test on no class crashes.
bool derives(const SimClass& cls, const AcRxClass* base)
{
    for (const SimClass* c = &cls;; c = c->parent) {
        if (c == base) return true;
        if (c->parent == nullptr) return false;
    }
}

const AcRxClass* classFor(Entry entry, const SimClass& own, const SimClass& derived)
{
    switch (entry) {
    case Entry::WrongClass: return &otherClass;
    case Entry::NoClass: return nullptr;
    case Entry::DerivedClass: return &derived;
    default: return &own;
    }
}

std::wstring text(const wchar_t* s) { return s ? s : L"(null)"; }

std::wstring pointer(const void* p) { return p ? L"set" : L"null"; }

class Linker : public AcRxDynamicLinker {
public:
    const AcRxClass* isA() const override { return classFor(state().linkerEntry, linkerClass, derivedLinkerClass); }
    bool unlockApplication(void* appId) const override
    {
        state().calls.push_back(L"unlockApplication(" + pointer(appId) + L")");
        return true;
    }
    bool registerAppMDIAware(void* appId) const override
    {
        state().calls.push_back(L"registerAppMDIAware(" + pointer(appId) + L")");
        return true;
    }
};

std::wstring resourceText(AcEdCommandResource resource)
{
#if KELPORA_COMMAND_RESOURCE_MODULE
    return resource == nullptr ? L"null module" : L"module";
#else
    return &resource == &AcRxResourceInstance::empty() ? L"empty resource" : L"resource";
#endif
}

bool sameName(const std::wstring& a, const std::wstring& b)
{
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::towupper(a[i]) != std::towupper(b[i])) return false;
    return true;
}

class CommandStack : public AcEdCommandStack {
public:
    const AcRxClass* isA() const override { return classFor(state().stackEntry, stackClass, derivedStackClass); }
    Acad::ErrorStatus addCommand(const wchar_t* groupName, const wchar_t* globalName, const wchar_t* localName,
                                 int commandFlags, AcRxFunctionPtr function, AcEdUIContext* uiContext,
                                 int functionCode, AcEdCommandResource resource, AcEdCommand** commandOut) override
    {
        state().calls.push_back(L"addCommand(" + text(groupName) + L", " + text(globalName) + L", " +
                                text(localName) + L", flags " + std::to_wstring(commandFlags) + L", function " +
                                pointer(reinterpret_cast<void*>(function)) + L", context " + pointer(uiContext) +
                                L", code " + std::to_wstring(functionCode) + L", " + resourceText(resource) +
                                L", out " + pointer(commandOut) + L")");
        for (const Command& c : state().commands)
            if (sameName(c.globalName, globalName)) return Acad::eDuplicateKey;
        state().commands.push_back({groupName, globalName, localName, function});
        return Acad::eOk;
    }
    Acad::ErrorStatus removeGroup(const wchar_t* groupName) override
    {
        state().calls.push_back(L"removeGroup(" + text(groupName) + L")");
        auto& commands = state().commands;
        const auto before = commands.size();
        std::erase_if(commands, [&](const Command& c) { return sameName(c.group, groupName); });
        return commands.size() == before ? Acad::eKeyNotFound : Acad::eOk;
    }
};

class Registry : public AcRxDictionary {
public:
    const AcRxClass* isA() const override { return &objectClass; }
    AcRxObject* at(const wchar_t* key) const override
    {
        const std::wstring k = text(key);
        if (k == L"DynamicLinker" && state().linkerEntry != Entry::Missing) return &linker;
        if (k == L"ACAD_REGISTERED_COMMANDS" && state().stackEntry != Entry::Missing) return &stack;
        return nullptr;
    }
    static Linker linker;
    static CommandStack stack;
};
Linker Registry::linker;
CommandStack Registry::stack;
Registry registry;

}  // namespace

bool runCommand(const std::wstring& name)
{
    const std::wstring global = !name.empty() && name[0] == L'_' ? name.substr(1) : name;
    for (const Command& c : state().commands) {
        if (sameName(c.globalName, global) || sameName(c.localName, name)) {
            const AcRxFunctionPtr function = c.function;
            function();
            return true;
        }
    }
    return false;
}

}  // namespace sim

using sim::derives;
using sim::SimClass;

const AcRxClass* AcRxDynamicLinker::desc() { return &sim::linkerClass; }
const AcRxClass* AcEdCommandStack::desc() { return &sim::stackClass; }

#if KELPORA_CLASS_TEST_MEMBER
bool AcRxClass::isDerivedFrom(const AcRxClass* base) const { return derives(*static_cast<const SimClass*>(this), base); }
#else
bool AcRxClass::isDerivedFrom(const AcRxClass* cls, const AcRxClass* base)
{
    return cls != nullptr && derives(*static_cast<const SimClass*>(cls), base);
}
#endif

#if !KELPORA_COMMAND_RESOURCE_MODULE
const AcRxResourceInstance& AcRxResourceInstance::empty()
{
    static const AcRxResourceInstance none{nullptr};
    return none;
}
#endif

extern "C" AcRxDictionary* acrxSysRegistry() { return &sim::registry; }
