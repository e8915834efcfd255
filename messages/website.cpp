#include "messages/website.h"

#include "messages/catalog.h"
#include "platform/arx.h"

void appendLanguageParam(wchar_t (&address)[addressCapacity])
{
    const int32_t language = displayLanguage;
    wcscat_s(address, countOf(address), wcschr(address, L'?') ? L"&lang=" : L"?lang=");
    wcscat_s(address, countOf(address), language == Chinese ? L"zh" : L"en");
}

void openWebsite(const MessageCatalog& catalog)
{
    wchar_t address[addressCapacity] = {};
    wcscpy_s(address, countOf(address), catalog.websiteUrl.text);
    appendLanguageParam(address);

    // ShellExecute reports success with a value above 32; 32 and below are error codes.
    const auto result = reinterpret_cast<intptr_t>(
        ShellExecuteW(nullptr, L"open", address, nullptr, nullptr, SW_SHOWNORMAL));
    if (result > 32) return;
    acutPrintf(catalog.browserOpenFailed.text, address);
}
