// System variables: CMDACTIVE as the test sets it; any other is unknown.
#include <cstring>

#include "simhost/api/host_api.h"

namespace sim {

namespace {
std::wstring name(const wchar_t* s) { return s ? s : L"(null)"; }
}  // namespace

int getVar(const wchar_t* variable, resbuf* result)
{
    state().calls.push_back(L"acedGetVar(" + name(variable) + L")");
    if (name(variable) != L"CMDACTIVE") return RTERROR;
    ++state().cmdActiveReads;
    // A host that answers without writing the record leaves it as the plug-in handed it over.
    if (!state().cmdActiveWritten) return state().cmdActiveStatus;
    // The host writes the whole record, as AutoCAD may: a plug-in whose resbuf
    // is smaller than the host's has its neighbours overwritten.
    std::memset(result, 0xA5, sizeof *result);
    result->rbnext = nullptr;
    result->restype = state().cmdActiveType;
    if (state().cmdActiveType == RTLONG) result->resval.rlong = state().cmdActiveValue;
    else result->resval.rint = static_cast<short>(state().cmdActiveValue);
    return state().cmdActiveStatus;
}

}  // namespace sim
