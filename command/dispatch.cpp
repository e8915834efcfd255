#include "builds/release.h"
#include "command/command.h"
#include "memory/auto.h"
#include "memory/release.h"
#include "messages/catalog.h"
#include "messages/website.h"
#include "platform/arx.h"

#define KELPORA_EXAMPLE(keyword) L"  DIZEZORARUV_" KELPORA_YEAR_TEXT L" " keyword L" - %s\n"

void dispatchOption(const wchar_t* keyword, const MessageCatalog& catalog)
{
    // RUN is what remains once the other five are ruled out.
    if (_wcsicmp(keyword, L"HELP") == 0) printHelpPage();
    else if (_wcsicmp(keyword, L"WEB") == 0) openWebsite(catalog);
    else if (_wcsicmp(keyword, L"LANGUAGE") == 0) switchLanguage();
    else if (_wcsicmp(keyword, L"AUTO") == 0) setAutoMode(true);
    else if (_wcsicmp(keyword, L"OFF") == 0) setAutoMode(false);
    else releaseNow();
}

void switchLanguage()
{
    displayLanguage = displayLanguage == English ? Chinese : English;
    acutPrintf(L"\n%s\n", currentCatalog().languageChanged.text);
}

void printHelpPage()
{
    const MessageCatalog& c = currentCatalog();
    acutPrintf(L"\n%s\n\n", c.helpTitle.text);
    acutPrintf(L"%s\n\n", c.helpDescription.text);
    acutPrintf(L"%s\n", c.helpOptionsHeading.text);
    acutPrintf(L"  %s\n", c.helpRun.text);
    acutPrintf(L"  %s\n", c.helpAuto.text);
    acutPrintf(L"  %s\n", c.helpOff.text);
    acutPrintf(L"  %s\n", c.helpLanguage.text);
    acutPrintf(L"  %s\n", c.helpHelp.text);
    acutPrintf(L"  %s\n", c.helpWeb.text);
    acutPrintf(L"\n");
    acutPrintf(L"%s\n", c.helpShortcutsHeading.text);
    acutPrintf(L"%s\n", c.helpExamplesHeading.text);
    acutPrintf(KELPORA_EXAMPLE(L"RUN     "), c.shortcutRun.text);
    acutPrintf(KELPORA_EXAMPLE(L"AUTO    "), c.shortcutAuto.text);
    acutPrintf(KELPORA_EXAMPLE(L"LANGUAGE"), c.shortcutLanguage.text);
    acutPrintf(KELPORA_EXAMPLE(L"WEB     "), c.shortcutWeb.text);
    printAutoStatus();
}
