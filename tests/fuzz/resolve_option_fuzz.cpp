// Fuzzes the resolution of the user's answer: whatever the answer holds, the
// buffer ends as one whole keyword or exactly as it was, and nothing outside
// it is read or written (the sanitizers see to that).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "command/command.h"
#include "platform/win.h"

namespace {

// Characters that make keywords, white space the trim knows and does not, and
// the rest of the plane, so that the fuzzer reaches every branch quickly.
const wchar_t alphabet[] = L"RUNAUTOFLGEHPWBrunautoflgehpwb \t\n\r\u3000x运行自动关闭语言帮助网站官中";

wchar_t character(const std::uint8_t*& data, const std::uint8_t* end)
{
    const std::uint8_t b = *data++;
    if (b < 0xF0 || data + 1 >= end) return alphabet[b % (countOf(alphabet) - 1)];
    const wchar_t c = static_cast<wchar_t>(data[0] | data[1] << 8);
    data += 2;
    return c;
}

bool isKeyword(const wchar_t* text)
{
    for (const wchar_t* keyword : {L"RUN", L"AUTO", L"OFF", L"LANGUAGE", L"HELP", L"WEB"})
        if (std::wcscmp(text, keyword) == 0) return true;
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The whole buffer is set, past the answer too, as the host may leave it.
    wchar_t answer[answerCapacity];
    for (std::size_t i = 0; i < answerCapacity; ++i) answer[i] = static_cast<wchar_t>(L'#' + i);
    const std::uint8_t* end = data + size;
    std::size_t n = 0;
    while (data < end && n < answerCapacity - 1) {
        const wchar_t c = character(data, end);
        if (c == L'\0') break;
        answer[n++] = c;
    }
    answer[n] = L'\0';

    wchar_t before[answerCapacity];
    std::memcpy(before, answer, sizeof answer);
    if (resolveOption(answer)) {
        if (!isKeyword(answer)) std::abort();
    } else if (std::memcmp(before, answer, sizeof answer) != 0) {
        std::abort();
    }
    return 0;
}
