// Releases whose host writes the answer straight into a buffer of a given length.
#include "command/command.h"

#include "platform/arx.h"

int promptForAnswer(const wchar_t* prompt, wchar_t (&answer)[answerCapacity])
{
    // 0: no blanks, so the host ends the answer at a space as at Enter.
    const int result = acedGetString(0, prompt, answer, countOf(answer));
    // Read no further than the buffer, whatever the host wrote into it.
    answer[countOf(answer) - 1] = L'\0';
    return result;
}
