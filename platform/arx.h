// Our declarations of the part of the AutoCAD host API that the plug-in uses,
// in the form of the release being built. The build passes the release's call
// forms as KELPORA_* macros (see builds/releases.json); nothing else here varies.
//
// AutoCAD is built with Microsoft's compiler, so these declarations follow the
// host's own: compiled for the MSVC ABI they give the host's decorated names,
// its vtable slots and its struct layouts. Natively the same declarations serve
// the simulated host, whose compiler lays them out its own way on both sides.
//
// Host contract, as the plug-in relies on it:
// - The host loads the library, then calls acrxEntryPoint with kInitAppMsg and
//   the application handle; at the end it calls it with kUnloadAppMsg. Other
//   message codes may come and must be answered with kRetOK.
// - acrxGetApiVersion may be asked at any time, before init and after unload.
// - The entry point, the command function and the idle function are called on
//   the host's main thread, one at a time, never while another of them runs.
// - A command added with addCommand runs whenever the user enters its global or
//   local name, until its group is removed; an idle function registered with
//   acedRegisterOnIdleWinMsg runs whenever the message loop goes idle, until removed.
#pragma once

#include "platform/win.h"

#if !defined(KELPORA_PROMPT_ACSTRING) || !defined(KELPORA_IDLE_RESULT_BOOL) || !defined(KELPORA_RESBUF_BYTES)
#error "build configuration missing: the release must come from builds/releases.json"
#endif

// Result codes of the host's input and output functions.
constexpr int RTNORM = 5100;
constexpr int RTERROR = -5001;
constexpr int RTCAN = -5002;
constexpr int RTINPUTTRUNCATED = -5008;

// Value types of a resbuf.
constexpr short RTSHORT = 5003;
constexpr short RTLONG = 5010;

namespace Adesk {
typedef int32_t Int32;
typedef uint32_t UInt32;
}  // namespace Adesk

// The host's result buffer. The host may write all of it, whatever the type.
struct resbuf {
    resbuf* rbnext;
    short restype;
    union ads_u_val {
        double rreal;
        double rpoint[3];
        short rint;
        wchar_t* rstring;
        Adesk::Int32 rlong;
        int64_t mnInt64;
        unsigned char ihandle[8];
    } resval;
};
static_assert(sizeof(resbuf) == KELPORA_RESBUF_BYTES && offsetof(resbuf, resval) == 16,
              "resbuf: the value union at 16, as the host lays it out");

namespace AcRx {
// A fixed type: the host may send codes this list does not name.
enum AppMsgCode : int {
    kNullMsg = 0,
    kInitAppMsg = 1,
    kUnloadAppMsg = 2,
    kLoadDwgMsg = 3,
    kUnloadDwgMsg = 4,
    kInvkSubrMsg = 5,
    kCfgMsg = 6,
    kEndMsg = 7,
    kQuitMsg = 8,
    kSaveMsg = 9,
};
enum AppRetCode : int {
    kRetOK = 0,
    kRetError = 3,
};
enum Ordering { kLessThan = -1, kEqual = 0, kGreaterThan = 1, kNotOrderable = 2 };
}  // namespace AcRx

namespace Acad {
enum ErrorStatus : int { eOk = 0, eKeyNotFound = 3, eDuplicateKey = 4 };
}

class AcRxClass;
class AcRxService;
class AcRxDLinkerReactor;
class AcEdUIContext;
class AcEdCommand;
class AcEdCommandIterator;
class AcString;
typedef void (*AcRxFunctionPtr)();

// On Windows the host's functions come from its DLLs.
#define KELPORA_HOST KELPORA_IMPORT

// Virtual functions are declared in the host's order, the ones the plug-in
// never calls as well, up to the last one it calls, so that MSVC gives each
// the host's slot: one for the virtual destructor, then one per function in
// order, the overloads of one name together at the first one's place, in
// reverse order of declaration.
class AcRxObject {
public:
    virtual ~AcRxObject() = default;                                            // slot 0
    virtual AcRxClass* isA() const = 0;                                         // 1: the object's class, or null
    virtual AcRxObject* clone() const = 0;                                      // 2
    virtual Acad::ErrorStatus copyFrom(const AcRxObject* other) = 0;            // 3
    virtual bool isEqualTo(const AcRxObject* other) const = 0;                  // 4
    virtual AcRx::Ordering comparedTo(const AcRxObject* other) const = 0;       // 5
protected:
    virtual AcRxObject* subQueryX(const AcRxClass* protocolClass) const = 0;    // 6
};

class AcRxClass : public AcRxObject {
public:
#if KELPORA_CLASS_TEST_MEMBER
    KELPORA_HOST bool isDerivedFrom(const AcRxClass* base) const;
#else
    KELPORA_HOST static bool isDerivedFrom(const AcRxClass* cls, const AcRxClass* base);
#endif
};

class AcRxDictionary : public AcRxObject {
public:
    virtual AcRxObject* at(const wchar_t* key) const = 0;                       // 8: the entry, or null
    virtual AcRxObject* at(Adesk::UInt32 id) const = 0;                         // 7
};

class AcRxDynamicLinker : public AcRxObject {
public:
    KELPORA_HOST static AcRxClass* desc();
    virtual void* getSymbolAddress(const wchar_t* serviceName, const wchar_t* symbol) const = 0;  // 8
    virtual void* getSymbolAddress(const AcString& serviceName, const AcString& symbol) const = 0;  // 7
    virtual bool initListedModules(const wchar_t* fileName) = 0;                // 9
    virtual bool loadModule(const wchar_t* fileName, bool printIt, bool asCommand) = 0;  // 10
    virtual bool loadApp(const wchar_t* appName, int loadReasons, bool printIt, bool asCommand) = 0;  // 11
    virtual AcRxObject* registerService(const wchar_t* serviceName, AcRxService* service) = 0;  // 12
    virtual bool unloadModule(const wchar_t* fileName, bool asCommand) = 0;     // 13
    virtual bool unloadApp(const wchar_t* appName, bool asCommand) = 0;         // 14
    virtual void addReactor(AcRxDLinkerReactor* reactor) = 0;                   // 15
    virtual void removeReactor(AcRxDLinkerReactor* reactor) = 0;                // 16
    virtual bool isApplicationLocked(const wchar_t* appName) const = 0;         // 17
    virtual bool lockApplication(void* appId) const = 0;                        // 18
    virtual bool unlockApplication(void* appId) const = 0;                      // 19
    virtual bool isAppMDIAware(const wchar_t* moduleName) const = 0;            // 20
    virtual bool registerAppMDIAware(void* appId) const = 0;                    // 21
};

class AcRxResourceInstance {
public:
    KELPORA_HOST static const AcRxResourceInstance& empty();
};

#if KELPORA_COMMAND_RESOURCE_MODULE
typedef HINSTANCE AcEdCommandResource;
#else
typedef const AcRxResourceInstance& AcEdCommandResource;
#endif

class AcEdCommandStack : public AcRxObject {
public:
    KELPORA_HOST static AcRxClass* desc();
    virtual bool atPut(const wchar_t* groupName, AcRxDictionary*& globals, AcRxDictionary*& locals) = 0;  // 7
    virtual Acad::ErrorStatus addCommand(const wchar_t* groupName, const wchar_t* globalName,
                                         const wchar_t* localName, Adesk::Int32 commandFlags,
                                         AcRxFunctionPtr function, AcEdUIContext* uiContext,
                                         int functionCode, AcEdCommandResource resource,
                                         AcEdCommand** commandOut) = 0;         // 8
    virtual AcEdCommandIterator* iterator() = 0;                                // 9
    virtual AcEdCommand* lookupGlobalCmd(const wchar_t* name) = 0;              // 10
    virtual AcEdCommand* lookupLocalCmd(const wchar_t* name) = 0;               // 11
    virtual AcEdCommand* lookupCmd(const wchar_t* name, bool global) = 0;       // 14
    virtual AcEdCommand* lookupCmd(const wchar_t* name, bool global, bool allGroups) = 0;  // 13
    virtual AcEdCommand* lookupCmd(const wchar_t* name, bool global, bool allGroups, bool skipUndefined) = 0;  // 12
    virtual AcEdCommand* lookupCmd2(const wchar_t* name, bool global, bool allGroups, int skipFlags, bool match) = 0;  // 15
    virtual Acad::ErrorStatus popGroupToTop(const wchar_t* groupName) = 0;      // 16
    virtual Acad::ErrorStatus removeCmd(const wchar_t* groupName, const wchar_t* globalName) = 0;  // 17
    virtual Acad::ErrorStatus removeGroup(const wchar_t* groupName) = 0;        // 18
};

// The idle function is passed as a const pointer: the host's names encode it.
typedef void (*AcedOnIdleMsgFn)();

#if KELPORA_IDLE_RESULT_BOOL
typedef bool AcedIdleResult;
#else
typedef int AcedIdleResult;
#endif

// The AcPal heap, where the host string keeps text it holds out of line.
KELPORA_HOST void* acHeapAlloc(void* heap, size_t bytes);
KELPORA_HOST void acHeapFree(void* heap, void* block);

#if KELPORA_PROMPT_ACSTRING
// The host's string, as its header defines it inline: 48 bytes, up to 19
// characters in place, longer text on the AcPal heap ("buffer mode", bit 31 of
// the length). Whoever destroys it releases what it holds there.
class AcString {
public:
    AcString() : reserved_(0), length_(0) { heap_.text = nullptr; }
    AcString(const AcString&) = delete;
    AcString& operator=(const AcString&) = delete;
    ~AcString()
    {
        if (length_ & bufferMode) {
            if (heap_.text != nullptr) acHeapFree(nullptr, heap_.text);
            if (heap_.utf8 != nullptr) acHeapFree(nullptr, heap_.utf8);
        }
        reserved_ = 0;
        length_ = 0;
        heap_.text = nullptr;
    }
    // Never null: an empty string is a pointer to a null character.
    const wchar_t* kwszPtr() const { return (length_ & bufferMode) ? heap_.text : inline_; }

private:
    friend struct AcStringLayout;  // the host's side, which fills it
    static constexpr uint32_t bufferMode = 0x80000000u;
    uint32_t reserved_;
    uint32_t length_;  // in characters
    union {
        wchar_t inline_[20];
        struct {
            wchar_t* text;
            char* utf8;
            size_t capacity;
        } heap_;
    };
};
#if defined(_WIN32)
static_assert(sizeof(AcString) == KELPORA_ACSTRING_BYTES, "AcString: the host's 48 bytes");
#endif
#endif

extern "C" KELPORA_HOST AcRxDictionary* acrxSysRegistry();
KELPORA_HOST AcedIdleResult acedRegisterOnIdleWinMsg(const AcedOnIdleMsgFn fn);
KELPORA_HOST AcedIdleResult acedRemoveOnIdleWinMsg(const AcedOnIdleMsgFn fn);
KELPORA_HOST int acutPrintf(const wchar_t* format, ...);
KELPORA_HOST int acedGetVar(const wchar_t* name, resbuf* result);
KELPORA_HOST HWND adsw_acadMainWnd();
#if KELPORA_PROMPT_ACSTRING
KELPORA_HOST int acedGetString(int allowBlanks, const wchar_t* prompt, AcString& result);
#else
KELPORA_HOST int acedGetString(int allowBlanks, const wchar_t* prompt, wchar_t* result, size_t resultLength);
#endif

// The class test and the resource argument of addCommand, in the forms this
// release's host exports.
#if KELPORA_CLASS_TEST_MEMBER
inline bool entryDerivesFrom(const AcRxObject* entry, const AcRxClass* base)
{
    const AcRxClass* cls = entry->isA();
    return cls != nullptr && cls->isDerivedFrom(base);
}
#else
inline bool entryDerivesFrom(const AcRxObject* entry, const AcRxClass* base)
{
    return AcRxClass::isDerivedFrom(entry->isA(), base);
}
#endif

#if KELPORA_COMMAND_RESOURCE_MODULE
inline AcEdCommandResource commandResource() { return nullptr; }
#else
inline AcEdCommandResource commandResource() { return AcRxResourceInstance::empty(); }
#endif
