// Our declarations of the part of the AutoCAD host API that the plug-in uses,
// in the form of the release being built. The build passes the release's call
// forms as KELPORA_* macros (see builds/releases.json); nothing else here varies.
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

#if !defined(KELPORA_PROMPT_ACSTRING) || !defined(KELPORA_IDLE_RESULT_BOOL)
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

struct resbuf {
    resbuf* rbnext;
    short restype;
    union {
        double rreal;
        short rint;
        std::int32_t rlong;
        wchar_t* rstring;
    } resval;
};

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
}  // namespace AcRx

namespace Acad {
enum ErrorStatus { eOk = 0, eKeyNotFound = 3, eDuplicateKey = 4 };
}

class AcRxClass;

class AcRxObject {
public:
    virtual ~AcRxObject() = default;
    // The object's own class, or null.
    virtual const AcRxClass* isA() const = 0;
};

class AcRxClass {
public:
#if KELPORA_CLASS_TEST_MEMBER
    bool isDerivedFrom(const AcRxClass* base) const;
#else
    static bool isDerivedFrom(const AcRxClass* cls, const AcRxClass* base);
#endif
protected:
    AcRxClass() = default;
    ~AcRxClass() = default;
};

class AcRxDictionary : public AcRxObject {
public:
    // The entry registered under key, or null.
    virtual AcRxObject* at(const wchar_t* key) const = 0;
};

class AcRxDynamicLinker : public AcRxObject {
public:
    static const AcRxClass* desc();
    virtual bool unlockApplication(void* appId) const = 0;
    virtual bool registerAppMDIAware(void* appId) const = 0;
};

#if !KELPORA_COMMAND_RESOURCE_MODULE
class AcRxResourceInstance {
public:
    static const AcRxResourceInstance& empty();
    HINSTANCE module;
};
#endif

class AcEdUIContext;
class AcEdCommand;
typedef void (*AcRxFunctionPtr)();

#if KELPORA_COMMAND_RESOURCE_MODULE
typedef HINSTANCE AcEdCommandResource;
#else
typedef const AcRxResourceInstance& AcEdCommandResource;
#endif

class AcEdCommandStack : public AcRxObject {
public:
    static const AcRxClass* desc();
    virtual Acad::ErrorStatus addCommand(const wchar_t* groupName, const wchar_t* globalName,
                                         const wchar_t* localName, int commandFlags,
                                         AcRxFunctionPtr function, AcEdUIContext* uiContext,
                                         int functionCode, AcEdCommandResource resource,
                                         AcEdCommand** commandOut) = 0;
    virtual Acad::ErrorStatus removeGroup(const wchar_t* groupName) = 0;
};

typedef void (*AcedOnIdleMsgFn)();

#if KELPORA_IDLE_RESULT_BOOL
typedef bool AcedIdleResult;
#else
typedef int AcedIdleResult;
#endif

#if KELPORA_PROMPT_ACSTRING
extern "C" void* acHeapAlloc(std::size_t bytes);
extern "C" void acHeapFree(void* block);

// The host's string: its storage belongs to the AcPal heap and is released there.
class AcString {
public:
    AcString() = default;
    AcString(const AcString&) = delete;
    AcString& operator=(const AcString&) = delete;
    ~AcString() { acHeapFree(mText); }
    // The text as a null-terminated wide string, or null when the string holds none.
    const wchar_t* kwszPtr() const { return mText; }
    // Host side: takes ownership of a block from acHeapAlloc.
    void adopt(wchar_t* heapText) { acHeapFree(mText); mText = heapText; }
private:
    wchar_t* mText = nullptr;
};
#endif

extern "C" {
AcRxDictionary* acrxSysRegistry();
AcedIdleResult acedRegisterOnIdleWinMsg(AcedOnIdleMsgFn fn);
AcedIdleResult acedRemoveOnIdleWinMsg(AcedOnIdleMsgFn fn);
int acutPrintf(const wchar_t* format, ...);
int acedGetVar(const wchar_t* name, resbuf* result);
HWND adsw_acadMainWnd();
#if KELPORA_PROMPT_ACSTRING
int acedGetString(int allowBlanks, const wchar_t* prompt, AcString& result);
#else
int acedGetString(int allowBlanks, const wchar_t* prompt, wchar_t* result, std::size_t resultLength);
#endif
}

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
