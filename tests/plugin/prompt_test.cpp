// The option prompt: default, cancel, re-prompt, keywords, and the host's result codes.
#include "plugin_test.h"

#include <cwctype>

#include "command/command.h"

namespace {

const std::wstring englishPrompt = L"\nOption [RUN/AUTO/OFF/LANGUAGE/WEB/HELP] <RUN>: ";
const std::wstring chinesePrompt =
    L"\n选项 [运行(RUN)/自动(AUTO)/关闭(OFF)/语言(LANGUAGE)/网站(WEB)/帮助(HELP)] <RUN>: ";
const std::wstring runOutput = L"\n[dizezoraruv_YYYY run] memory now 256.00 MB.\nAutomatic mode: DISABLED\n";

struct Resolution {
    std::wstring answer;
    const wchar_t* keyword;  // null: names no option
};

TEST(ResolveOption, KeywordsPrefixesCaseAndBlanks)
{
    const Resolution cases[] = {
        {L"RUN", L"RUN"}, {L"run", L"RUN"}, {L"Ru", L"RUN"}, {L"r", L"RUN"}, {L"运行", L"RUN"}, {L"运", L"RUN"},
        {L"AUTO", L"AUTO"}, {L"auto", L"AUTO"}, {L"a", L"AUTO"}, {L"自动", L"AUTO"}, {L"自", L"AUTO"},
        {L"OFF", L"OFF"}, {L"of", L"OFF"}, {L"o", L"OFF"}, {L"关闭", L"OFF"}, {L"关", L"OFF"},
        {L"LANGUAGE", L"LANGUAGE"}, {L"lang", L"LANGUAGE"}, {L"l", L"LANGUAGE"}, {L"语言", L"LANGUAGE"}, {L"语", L"LANGUAGE"},
        {L"HELP", L"HELP"}, {L"he", L"HELP"}, {L"h", L"HELP"}, {L"帮助", L"HELP"}, {L"帮", L"HELP"},
        {L"WEB", L"WEB"}, {L"w", L"WEB"}, {L"网站", L"WEB"}, {L"网", L"WEB"}, {L"官网", L"WEB"}, {L"官", L"WEB"},
        {L"  off", L"OFF"}, {L"off\t", L"OFF"}, {L"\t of \t ", L"OFF"},
        {L"  关闭", L"OFF"}, {L"关闭\t", L"OFF"}, {L"\t 官 \t", L"WEB"}, {L" 运行  ", L"RUN"}, {L"\t\t语言", L"LANGUAGE"},
        // Names no option: too long, wrong letters, inner white space, white space the trim does not know.
        {L"runs", nullptr}, {L"RUNX", nullptr}, {L"re", nullptr}, {L"x", nullptr}, {L"运行中", nullptr},
        {L"r\tu", nullptr}, {L"\t\t", nullptr}, {L"   ", nullptr}, {L"", nullptr},
        {L"run\n", nullptr}, {L"\rrun", nullptr}, {L"run\u3000", nullptr}, {L"ＲＵＮ", nullptr},
        {L"LANGUAGES", nullptr}, {L"官网站", nullptr}, {L"运R", nullptr},
        {L"关 闭", nullptr}, {L"官\t网", nullptr}, {L"\u3000关闭", nullptr}, {L"关闭\u3000", nullptr},
        {L"\t\u3000网 ", nullptr}, {L" 运行\n", nullptr},
    };
    for (const Resolution& c : cases) {
        wchar_t buffer[answerCapacity] = {};
        wcscpy_s(buffer, answerCapacity, c.answer.c_str());
        const bool resolved = resolveOption(buffer);
        EXPECT_EQ(resolved, c.keyword != nullptr) << "answer \"" << c.answer << "\"";
        EXPECT_EQ(std::wstring(buffer), c.keyword ? c.keyword : c.answer)
            << "answer \"" << c.answer << "\": a resolved answer becomes the keyword, any other stays as it was";
    }
}

TEST(ResolveOption, EveryLeadingPartOfEveryKeywordInAnyCase)
{
    const std::pair<std::wstring, std::wstring> words[] = {
        {L"RUN", L"RUN"}, {L"AUTO", L"AUTO"}, {L"OFF", L"OFF"}, {L"LANGUAGE", L"LANGUAGE"}, {L"HELP", L"HELP"},
        {L"WEB", L"WEB"}, {L"运行", L"RUN"}, {L"自动", L"AUTO"}, {L"关闭", L"OFF"}, {L"语言", L"LANGUAGE"},
        {L"帮助", L"HELP"}, {L"网站", L"WEB"}, {L"官网", L"WEB"},
    };
    for (const auto& [word, keyword] : words) {
        for (std::size_t n = 1; n <= word.size(); ++n) {
            std::wstring lower = word.substr(0, n), mixed = word.substr(0, n);
            for (std::size_t i = 0; i < n; ++i) {
                lower[i] = static_cast<wchar_t>(std::towlower(lower[i]));
                if (i % 2) mixed[i] = lower[i];
            }
            for (const std::wstring& answer : {word.substr(0, n), lower, mixed}) {
                wchar_t buffer[answerCapacity] = {};
                wcscpy_s(buffer, answerCapacity, answer.c_str());
                EXPECT_TRUE(resolveOption(buffer)) << "answer \"" << answer << "\"";
                EXPECT_EQ(std::wstring(buffer), keyword) << "answer \"" << answer << "\"";
            }
        }
    }
}

TEST(ResolveOption, FullBufferResolvesAndKeepsItsBlanksWhenUnresolved)
{
    wchar_t buffer[answerCapacity];
    std::wmemset(buffer, L'\t', answerCapacity - 1);
    buffer[answerCapacity - 1] = L'\0';
    buffer[60] = L'x';
    const std::wstring before(buffer);
    EXPECT_FALSE(resolveOption(buffer));
    EXPECT_EQ(std::wstring(buffer), before);

    buffer[60] = L'W';
    EXPECT_TRUE(resolveOption(buffer));
    EXPECT_EQ(std::wstring(buffer), L"WEB");
}

class Prompt : public PluginTest {};

TEST_F(Prompt, EnterAloneRunsAtOnce)
{
    EXPECT_EQ(command(L""), withYear(runOutput));
    EXPECT_EQ(sim::state().prompts, std::vector<std::wstring>{englishPrompt});
    EXPECT_EQ(sim::state().trims, 1);
}

TEST_F(Prompt, CancelPrintsOnlyTheCancelLine)
{
    EXPECT_EQ(command({sim::cancel()}), L"\n*Cancel*\n");
    EXPECT_EQ(sim::state().trims, 0);

    command(L"LANGUAGE");
    EXPECT_EQ(command({sim::cancel()}), L"\n*Cancel*\n") << "the cancel line stays English";
}

TEST_F(Prompt, AnswersThatNameNoOptionBringTheSamePromptBack)
{
    const std::wstring output =
        command({sim::typed(L"x"), sim::typed(L"\t\t"), sim::typed(L"r\tu"), sim::typed(L"runs"), sim::typed(L"a")});
    EXPECT_EQ(output, L"Automatic dizezoraruv mode enabled. Will free memory when AutoCAD is minimized.\n")
        << "nothing may be printed between the prompts";
    EXPECT_EQ(sim::state().prompts, std::vector<std::wstring>(5, englishPrompt));
}

TEST_F(Prompt, AnAnswerReachesThePluginAsTyped)
{
    // The host strips no '_' from an answer, as it does from a command name:
    // "_RUN" is an answer like any other, and names no option.
    for (const std::wstring& answer : {L"_RUN", L"_r", L"_", L"_运行", L"RUN_"}) {
        EXPECT_EQ(command({sim::typed(answer), sim::typed(L"o")}), L"Automatic dizezoraruv mode was not enabled.\n")
            << "answer \"" << answer << "\"";
        EXPECT_EQ(sim::state().prompts.size(), 2u) << "answer \"" << answer << "\"";
    }
    EXPECT_EQ(sim::state().trims, 0);
}

TEST_F(Prompt, EveryOtherResultOfTheHostRunsTheDefault)
{
    for (int result : {RTERROR, RTINPUTTRUNCATED, -5000, 0, 5101}) {
        EXPECT_EQ(command({sim::status(result)}), withYear(runOutput)) << "result " << result;
    }
    // Also after an answer that named nothing.
    EXPECT_EQ(command({sim::typed(L"x"), sim::status(RTERROR)}), withYear(runOutput));
}

TEST_F(Prompt, TypedKeywordsReachTheirOption)
{
    struct Case {
        std::wstring answer, output;
    };
    const Case cases[] = {
        {L"r", runOutput},
        {L"运行", runOutput},
        {L"o", L"Automatic dizezoraruv mode was not enabled.\n"},
        {L"关", L"Automatic dizezoraruv mode was not enabled.\n"},
        {L"\tAu", L"Automatic dizezoraruv mode enabled. Will free memory when AutoCAD is minimized.\n"},
        {L"自动", L"Automatic dizezoraruv mode is already enabled.\n"},
        {L"OF", L"Automatic dizezoraruv mode disabled.\n"},
        {L"官", L""},
        {L"网站", L""},
    };
    for (const Case& c : cases) EXPECT_EQ(command(c.answer), withYear(c.output)) << "answer \"" << c.answer << "\"";
    EXPECT_EQ(sim::state().openedAddresses.size(), 2u);
}

TEST_F(Prompt, ThePromptKeepsTheLanguageTheCommandStartedIn)
{
    command(L"l");
    EXPECT_EQ(sim::state().prompts, std::vector<std::wstring>{englishPrompt});
    command({sim::typed(L"x"), sim::typed(L"语")});
    EXPECT_EQ(sim::state().prompts, std::vector<std::wstring>(2, chinesePrompt));
    command(L"LANGUAGE");
    EXPECT_EQ(sim::state().prompts, std::vector<std::wstring>{englishPrompt});
    command(L"");
    EXPECT_EQ(sim::state().prompts, std::vector<std::wstring>{chinesePrompt});
}

TEST_F(Prompt, BlanksAreNotAllowedSoASpaceEndsTheAnswer)
{
    const std::wstring autoEnabled = L"Automatic dizezoraruv mode enabled. Will free memory when AutoCAD is minimized.\n";
    // The host cuts "a b" to "a" only when the prompt does not take blanks.
    EXPECT_EQ(command(L"a b"), autoEnabled);
    EXPECT_FALSE(sim::state().promptAllowsBlanks);
}

#if !KELPORA_PROMPT_ACSTRING
TEST_F(Prompt, AnAnswerWithoutItsNullIsReadNoFurtherThanTheBuffer)
{
    // A host that fills all 128 characters and writes no null: the answer is
    // its first 127 characters ("a" and 126 tabs), and nothing past the buffer is read.
    sim::state().unterminatedAnswers = true;
    EXPECT_EQ(command(L"a" + std::wstring(200, L'\t')),
              L"Automatic dizezoraruv mode enabled. Will free memory when AutoCAD is minimized.\n");
}
#endif

#if KELPORA_PROMPT_ACSTRING
TEST_F(Prompt, HostStringsHeldInPlaceOrOnTheHeapAreReadAndReleased)
{
    for (const bool onHeap : {false, true}) {
        sim::state().answersOnHeap = onHeap;
        const int allocatedBefore = sim::state().heapBlocksAllocated;
        EXPECT_EQ(command(L"o"), L"Automatic dizezoraruv mode was not enabled.\n") << "on heap: " << onHeap;
        // The host string of 19 characters still fits in place.
        EXPECT_EQ(command(L"a" + std::wstring(18, L'\t')),
                  L"Automatic dizezoraruv mode enabled. Will free memory when AutoCAD is minimized.\n");
        EXPECT_EQ(sim::state().heapBlocksAllocated - allocatedBefore, onHeap ? 4 : 0)
            << "text and its UTF-8 copy, for each answer on the heap";
        EXPECT_EQ(sim::state().liveHeapBlocks, 0) << "on heap: " << onHeap;
        EXPECT_EQ(sim::state().foreignHeapFrees, 0);
        command(L"OFF");
    }
}

// Releases whose host hands the answer over in its string class.
TEST_F(Prompt, HostStringAnswersAreCopiedWithinTheBufferAndReleased)
{
    const std::wstring autoEnabled = L"Automatic dizezoraruv mode enabled. Will free memory when AutoCAD is minimized.\n";
    // 127 characters fit with their null and resolve as usual.
    EXPECT_EQ(command(L"a" + std::wstring(126, L'\t')), autoEnabled);
    command(L"OFF");
    // 128 or more do not fit: the copy reports truncation, which runs the default.
    EXPECT_EQ(command(L"a" + std::wstring(127, L'\t')), withYear(runOutput));
    EXPECT_EQ(command(L"a" + std::wstring(500, L'\t')), withYear(runOutput));
    // An answer the host string holds no text for.
    sim::Answer noText = sim::typed(L"");
    noText.noText = true;
    EXPECT_EQ(command({noText}), withYear(runOutput));
    // Every prompt's string went back to the host heap, answered or not.
    command({sim::typed(L"x"), sim::typed(L"y"), sim::cancel()});
    EXPECT_EQ(sim::state().liveHeapBlocks, 0);
}
#endif

}  // namespace
