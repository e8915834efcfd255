#include "command/command.h"

#include "messages/catalog.h"
#include "platform/arx.h"

void commandMain()
{
    // One catalogue for the whole command: only LANGUAGE changes the language,
    // and it ends the command.
    const MessageCatalog& catalog = currentCatalog();
    wchar_t answer[answerCapacity] = {};

    for (;;) {
        const int result = promptForAnswer(catalog.optionPrompt.text, answer);
        if (result == RTCAN) {
            acutPrintf(L"\n*Cancel*\n");
            return;
        }
        // Enter alone, and every result but an answer, take the default.
        if (result != RTNORM || answer[0] == L'\0') {
            wcscpy_s(answer, countOf(answer), L"RUN");
            break;
        }
        if (resolveOption(answer)) break;
    }
    dispatchOption(answer, catalog);
}
