#include "command/command.h"

#include "platform/win.h"

constexpr KeywordPair optionKeywords[7] = {
    {L"运行", L"RUN"},
    {L"自动", L"AUTO"},
    {L"关闭", L"OFF"},
    {L"语言", L"LANGUAGE"},
    {L"帮助", L"HELP"},
    {L"网站", L"WEB"},
    {L"官网", L"WEB"},
};

namespace {
bool isBlank(wchar_t c) { return c == L' ' || c == L'\t'; }

// A leading part of the keyword, n characters long (never longer than the keyword).
bool isPrefixOf(const wchar_t* answer, size_t n, const wchar_t* keyword, bool ignoreCase)
{
    if (n > wcslen(keyword)) return false;
    return (ignoreCase ? _wcsnicmp(answer, keyword, n) : wcsncmp(answer, keyword, n)) == 0;
}
}  // namespace

bool resolveOption(wchar_t (&answer)[answerCapacity])
{
    const wchar_t* begin = answer;
    while (isBlank(*begin)) ++begin;
    const wchar_t* end = begin + wcslen(begin);
    while (end > begin && isBlank(end[-1])) --end;
    const size_t n = static_cast<size_t>(end - begin);
    if (n == 0) return false;

    const wchar_t* found = nullptr;
    for (const KeywordPair& row : optionKeywords) {
        if (!isPrefixOf(begin, n, row.globalKeyword, true) && !isPrefixOf(begin, n, row.localKeyword, false))
            continue;
        if (found != nullptr && wcscmp(found, row.globalKeyword) != 0) return false;
        found = row.globalKeyword;
    }
    if (found == nullptr) return false;
    wcscpy_s(answer, countOf(answer), found);
    return true;
}
