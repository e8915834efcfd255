// The Windows C runtime's bounded copies and case-blind compares, for builds
// outside Windows. Case folding is ASCII-only, as in the runtime's "C" locale.
#include "platform/win.h"

#include <cerrno>

namespace {
wchar_t fold(wchar_t c) { return c >= L'A' && c <= L'Z' ? static_cast<wchar_t>(c - L'A' + L'a') : c; }

errno_t append(wchar_t* dest, std::size_t destSize, std::size_t at, const wchar_t* src)
{
    for (std::size_t i = at; i < destSize; ++i, ++src) {
        dest[i] = *src;
        if (*src == L'\0') return 0;
    }
    dest[0] = L'\0';
    return ERANGE;
}
}  // namespace

extern "C" {

errno_t wcscpy_s(wchar_t* dest, std::size_t destSize, const wchar_t* src)
{
    if (dest == nullptr || destSize == 0) return EINVAL;
    if (src == nullptr) {
        dest[0] = L'\0';
        return EINVAL;
    }
    return append(dest, destSize, 0, src);
}

errno_t wcscat_s(wchar_t* dest, std::size_t destSize, const wchar_t* src)
{
    if (dest == nullptr || destSize == 0) return EINVAL;
    const std::size_t length = wcsnlen(dest, destSize);
    if (src == nullptr || length == destSize) {
        dest[0] = L'\0';
        return EINVAL;
    }
    return append(dest, destSize, length, src);
}

int _wcsnicmp(const wchar_t* a, const wchar_t* b, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i) {
        const wchar_t x = fold(a[i]), y = fold(b[i]);
        if (x != y) return x < y ? -1 : 1;
        if (x == L'\0') return 0;
    }
    return 0;
}

int _wcsicmp(const wchar_t* a, const wchar_t* b) { return _wcsnicmp(a, b, static_cast<std::size_t>(-1)); }

}  // extern "C"
