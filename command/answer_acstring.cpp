// Releases whose host hands the answer over in its own string class.
#include "command/command.h"

#include "platform/arx.h"

namespace {
// Copies up to and including the null; keeps 127 characters and reports the
// truncation when no null comes within the buffer.
int copyAnswer(const wchar_t* text, wchar_t (&answer)[answerCapacity])
{
    if (text == nullptr) return RTERROR;
    for (size_t i = 0; i < countOf(answer); ++i) {
        answer[i] = text[i];
        if (text[i] == L'\0') return RTNORM;
    }
    answer[countOf(answer) - 1] = L'\0';
    return RTINPUTTRUNCATED;
}
}  // namespace

int promptForAnswer(const wchar_t* prompt, wchar_t (&answer)[answerCapacity])
{
    int result;
    {
        // A fresh, empty string for every prompt; its storage goes back to the
        // host heap before the result is looked at.
        AcString text;
        result = acedGetString(0, prompt, text);
        if (result == RTNORM) result = copyAnswer(text.kwszPtr(), answer);
    }
    return result;
}
