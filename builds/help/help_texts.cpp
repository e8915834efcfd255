// Prints the option lines of the command's HELP page from both catalogues, in
// the order the page lists them: one line each, "LANGUAGE<TAB>TEXT", UTF-8;
// then "intervalMs<TAB>N", the automatic mode's interval as the plug-in has it.
#include <clocale>
#include <cstdio>

#include "memory/auto.h"
#include "messages/catalog.h"

int main()
{
    if (std::setlocale(LC_ALL, "C.UTF-8") == nullptr) {
        std::fputs("help_texts: no C.UTF-8 locale to write UTF-8 with\n", stderr);
        return 1;
    }
    // The HELP page's order (command/dispatch.cpp).
    constexpr Entry MessageCatalog::* options[] = {&MessageCatalog::helpRun, &MessageCatalog::helpAuto,
        &MessageCatalog::helpOff, &MessageCatalog::helpLanguage, &MessageCatalog::helpHelp, &MessageCatalog::helpWeb};
    const struct {
        const char* language;
        const MessageCatalog& catalog;
    } languages[] = {{"en", englishCatalog}, {"zh", chineseCatalog}};
    for (const auto& language : languages) {
        for (Entry MessageCatalog::* option : options) {
            if (std::printf("%s\t%ls\n", language.language, (language.catalog.*option).text) < 0) return 1;
        }
    }
    if (std::printf("intervalMs\t%u\n", static_cast<unsigned>(autoIntervalMs)) < 0) return 1;
    return std::fflush(stdout) == 0 ? 0 : 1;
}
