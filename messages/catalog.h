// The two message catalogues and the display language that picks one.
#pragma once

#include <stdint.h>

enum Language : int32_t { English = 0, Chinese = 1 };

// Process-wide; English at every load and never stored. Only the language
// switch writes it. Any value but Chinese reads as English.
extern int32_t displayLanguage;

// Not constexpr: reaching it while a catalogue is compiled stops the build.
void catalogueEntryIsEmpty();

// One entry of a catalogue: a constant, non-empty text. It has no default
// constructor, so a catalogue that leaves an entry out does not compile, and
// its constructor runs at compile time, so an empty or null text does not either.
struct Entry {
    consteval Entry(const wchar_t* value) : text(value)
    {
        if (value == nullptr || value[0] == L'\0') catalogueEntryIsEmpty();
    }
    const wchar_t* text;
};

// Every user-visible text of one language, in record order. Both catalogues
// are written with designated initialisers, so they stay in this order.
struct MessageCatalog {
    Entry helpTitle;
    Entry helpDescription;
    Entry helpOptionsHeading;
    Entry helpShortcutsHeading;
    Entry helpExamplesHeading;
    Entry helpRun;
    Entry helpAuto;
    Entry helpOff;
    Entry helpHelp;
    Entry helpLanguage;
    Entry optionPrompt;
    Entry languageChanged;
    Entry autoStatusEnabled;
    Entry autoStatusDisabled;
    Entry shortcutRun;
    Entry shortcutAuto;
    Entry shortcutLanguage;
    Entry browserOpenFailed;  // the one entry that is a format: one %s, the address
    Entry autoEnabled;
    Entry autoDisabled;
    Entry autoAlreadyEnabled;
    Entry autoNotEnabled;
    Entry websiteUrl;
    Entry helpWeb;
    Entry shortcutWeb;
};

extern const MessageCatalog englishCatalog;
extern const MessageCatalog chineseCatalog;

// The catalogue of the current display language; valid for the life of the plug-in.
const MessageCatalog& currentCatalog();
