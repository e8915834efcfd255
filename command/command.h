// The plug-in's one command: option prompt, keyword resolution and dispatch.
#pragma once

#include <stddef.h>

struct MessageCatalog;

// The answer buffer: 127 characters of answer, then the null.
constexpr size_t answerCapacity = 128;

struct KeywordPair {
    const wchar_t* localKeyword;   // compared exactly
    const wchar_t* globalKeyword;  // compared without regard to case; what resolution yields
};

extern const KeywordPair optionKeywords[7];

// The host's command callback.
void commandMain();

// Prompts once with the host; leaves the answer in the buffer and returns the
// host's result code. Its form follows the release's acedGetString.
int promptForAnswer(const wchar_t* prompt, wchar_t (&answer)[answerCapacity]);

// Replaces the answer with the global keyword of the one option it names, and
// returns true; returns false and leaves the buffer alone when it names none or two.
bool resolveOption(wchar_t (&answer)[answerCapacity]);

// Runs the one option that the answer (a global keyword) names.
void dispatchOption(const wchar_t* keyword, const MessageCatalog& catalog);

void printHelpPage();
void switchLanguage();
