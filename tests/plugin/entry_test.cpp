// Loading, registration, other host messages, unloading and the API version.
#include "plugin_test.h"

#include <algorithm>
#include <map>

#include "simhost/bundle/bundle.h"

namespace {

using Calls = std::vector<std::wstring>;

std::wstring addCommandCall()
{
#if KELPORA_COMMAND_RESOURCE_MODULE
    const std::wstring resource = L"null module";
#else
    const std::wstring resource = L"empty resource";
#endif
    return withYear(L"addCommand(DIZEZORARUV_YYYY_COMMANDS, DIZEZORARUV_YYYY_RUN, dizezoraruv_YYYY, flags 0, "
                    L"function set, context null, code -1, ") + resource + L", out null)";
}

// The dynamic linker is looked up afresh for each of its two calls, and the
// command stack for each use: no host object is kept.
const Calls initCalls = {L"at(DynamicLinker)", L"unlockApplication(set)", L"at(DynamicLinker)",
                         L"registerAppMDIAware(set)", L"at(ACAD_REGISTERED_COMMANDS)", addCommandCall(),
                         L"acedRegisterOnIdleWinMsg"};
const Calls unloadCalls = {L"at(ACAD_REGISTERED_COMMANDS)", withYear(L"removeGroup(DIZEZORARUV_YYYY_COMMANDS)"),
                           L"acedRemoveOnIdleWinMsg"};

TEST(Entry, InitRegistersInOrderAndUnloadRemovesInOrder)
{
    sim::reset();
    sim::Plugin plugin(suitePluginPath);
    ASSERT_TRUE(plugin.loadLibrary());
    EXPECT_TRUE(sim::state().calls.empty()) << "loading the library alone must do nothing";

    EXPECT_EQ(plugin.send(AcRx::kInitAppMsg), AcRx::kRetOK);
    EXPECT_EQ(sim::state().calls, initCalls);
    ASSERT_EQ(sim::state().commands.size(), 1u);
    EXPECT_EQ(sim::state().idleCallbacks.size(), 1u);

    sim::state().calls.clear();
    EXPECT_EQ(plugin.send(AcRx::kUnloadAppMsg), AcRx::kRetOK);
    EXPECT_EQ(sim::state().calls, unloadCalls);
    EXPECT_TRUE(sim::state().commands.empty());
    EXPECT_TRUE(sim::state().idleCallbacks.empty());
    EXPECT_EQ(sim::state().printed, L"") << "load and unload print nothing";
}

TEST(Entry, ApiVersionIsTheReleaseConstantAndStandsInTheExportCode)
{
    // AutoCAD's API version of each release, restated on purpose apart from
    // builds/releases.json, whose release number the build turns into it: a
    // release added there is added here by hand.
    const std::map<int, std::uint32_t> versions = {{2017, 0x150000}, {2018, 0x160000}, {2020, 0x170000},
                                                   {2021, 0x180000}, {2024, 0x180000}, {2026, 0x190000},
                                                   {2027, 0x1A0000}};
    const auto row = versions.find(suiteYear);
    ASSERT_TRUE(row != versions.end()) << "tests/plugin/entry_test.cpp: the table of AutoCAD's API versions has no "
                                       << suiteYear << ", a row of builds/releases.json: add {" << suiteYear
                                       << ", <its API version>}";
    const std::uint32_t expected = row->second;
    sim::reset();
    sim::Plugin plugin(suitePluginPath);
    ASSERT_TRUE(plugin.loadLibrary());

    const auto check = [&](const char* when) {
        EXPECT_EQ(plugin.apiVersion(), expected) << when;
        EXPECT_EQ(plugin.apiVersion(), expected) << when << ", asked again";
        const std::vector<std::uint8_t> code = plugin.apiVersionCode(11);
        const std::vector<std::uint8_t> head = {0xEB, 0x04,
                                                static_cast<std::uint8_t>(expected), static_cast<std::uint8_t>(expected >> 8),
                                                static_cast<std::uint8_t>(expected >> 16), static_cast<std::uint8_t>(expected >> 24),
                                                0xE9};
        EXPECT_EQ(std::vector<std::uint8_t>(code.begin(), code.begin() + 7), head) << when;
    };
    check("before init");
    plugin.send(AcRx::kInitAppMsg);
    check("after init");
    plugin.send(AcRx::kUnloadAppMsg);
    check("after unload");
}

// The simulated host plays an AutoCAD of the release when no series is given
// (--bundle alone): it must know that AutoCAD's series, whose product year it shows.
TEST(Entry, TheHostKnowsTheSeriesOfTheRelease)
{
    const sim::Series series = sim::seriesOfYear(suiteYear);
    EXPECT_EQ(sim::productYear(series), suiteYear)
        << "simhost/bundle/bundle.cpp: knownSeries, the host's statement of AutoCAD's series, has no AutoCAD "
        << suiteYear << ", a row of builds/releases.json: add {<major>, <minor>, " << suiteYear << "}";
}

class EntryMessages : public PluginTest {};

TEST_F(EntryMessages, OtherMessagesAnswerOkAndChangeNothing)
{
    for (int message : {0, 3, 4, 5, 6, 7, 8, 9, 99, -1}) {
        EXPECT_EQ(plugin.send(message), AcRx::kRetOK) << "message " << message;
    }
    EXPECT_TRUE(sim::state().calls.empty());
    EXPECT_EQ(sim::state().commands.size(), 1u);
    EXPECT_EQ(sim::state().idleCallbacks.size(), 1u);
    EXPECT_EQ(sim::state().printed, L"");
}

TEST_F(EntryMessages, CommandRunsByLocalAndGlobalName)
{
    for (const std::wstring& name : {localName, globalName, L"_" + globalName, withYear(L"Dizezoraruv_YYYY_run")}) {
        sim::state().answers = {sim::typed(L"OFF")};
        sim::state().printed.clear();
        EXPECT_TRUE(sim::runCommand(name)) << name;
        EXPECT_EQ(sim::state().printed, L"Automatic dizezoraruv mode was not enabled.\n") << name;
    }
    // AutoCAD takes '_' only before a global name.
    for (const std::wstring& name : {L"_" + localName, L"__" + globalName, std::wstring(L"_"), std::wstring(),
                                     localName + L"_", globalName.substr(1)}) {
        sim::state().answers = {sim::typed(L"OFF")};
        EXPECT_FALSE(sim::runCommand(name)) << name;
        EXPECT_EQ(sim::state().answers.size(), 1u) << name;
    }
    sim::state().answers.clear();
}

TEST_F(EntryMessages, UnloadClearsOnlyAutomaticModeAndInitRegistersAgain)
{
    command(L"LANGUAGE");
    command(L"AUTO");
    sim::state().calls.clear();

    // The host may send unload and init again without freeing the library.
    plugin.send(AcRx::kUnloadAppMsg);
    EXPECT_FALSE(sim::runCommand(localName)) << "the command must be gone after unload";
    plugin.send(AcRx::kInitAppMsg);
    Calls expected = unloadCalls;
    expected.insert(expected.end(), initCalls.begin(), initCalls.end());
    EXPECT_EQ(sim::state().calls, expected);

    // Still Chinese, since only a new load resets the language; automatic mode is off.
    const std::wstring help = command(L"HELP");
    EXPECT_NE(help.find(L"=== DIZEZORARUV 命令帮助 ==="), std::wstring::npos);
    EXPECT_TRUE(help.ends_with(L"\n自动模式：已禁用\n")) << "automatic mode must be off after unload";
}

TEST_F(EntryMessages, UnloadClearsAutomaticModeBeforeTheIdleCallbackGoes)
{
    command(L"AUTO");
    sim::State& s = sim::state();
    s.minimised = true;
    s.tickMs += 10000;
    // The host runs the callback once more as it is removed: by then the mode must be off.
    s.idleTurnAtRemoval = true;
    plugin.send(AcRx::kUnloadAppMsg);
    EXPECT_EQ(s.trims, 0) << "the idle callback still trimmed while it was being removed";
    EXPECT_TRUE(s.idleCallbacks.empty());
    plugin.send(AcRx::kInitAppMsg);
}

TEST_F(EntryMessages, NewLoadStartsInEnglishWithAutomaticModeOff)
{
    command(L"LANGUAGE");
    command(L"AUTO");
    plugin.unload();
    EXPECT_TRUE(sim::state().idleCallbacks.empty());

    sim::state().minimised = true;
    sim::idle();
    EXPECT_EQ(sim::state().trims, 0) << "no idle callback may survive the unload";

    ASSERT_TRUE(plugin.load());
    EXPECT_TRUE(command(L"HELP").ends_with(L"\nAutomatic mode: DISABLED\n"));
    EXPECT_EQ(sim::state().prompts.at(0), L"\nOption [RUN/AUTO/OFF/LANGUAGE/WEB/HELP] <RUN>: ");

    sim::idle(3);
    EXPECT_EQ(sim::state().trims, 0) << "automatic mode must be off after a new load";
}

// What init registers when the registry holds an entry that is missing, of
// another class, without a class, or of a class derived from the expected one.
struct LookupCase {
    sim::Entry linker, stack;
    bool unlocked, commandAdded;
};

TEST(Entry, RegistryEntriesAreUsedOnlyWhenOfTheExpectedClass)
{
    using E = sim::Entry;
    const LookupCase cases[] = {
        {E::Present, E::Present, true, true},      {E::Missing, E::Present, false, true},
        {E::WrongClass, E::Present, false, true},  {E::NoClass, E::Present, false, true},
        {E::DerivedClass, E::DerivedClass, true, true},
        {E::Present, E::Missing, true, false},     {E::Present, E::WrongClass, true, false},
        {E::Present, E::NoClass, true, false},
    };
    for (const LookupCase& c : cases) {
        sim::reset();
        sim::state().linkerEntry = c.linker;
        sim::state().stackEntry = c.stack;
        sim::Plugin plugin(suitePluginPath);
        ASSERT_TRUE(plugin.loadLibrary());
        const std::string label = "linker " + std::to_string(int(c.linker)) + ", stack " + std::to_string(int(c.stack));

        EXPECT_EQ(plugin.send(AcRx::kInitAppMsg), AcRx::kRetOK) << label;
        const Calls& calls = sim::state().calls;
        const bool unlocked = std::find(calls.begin(), calls.end(), L"unlockApplication(set)") != calls.end();
        EXPECT_EQ(unlocked, c.unlocked) << label;
        EXPECT_EQ(sim::state().commands.size(), c.commandAdded ? 1u : 0u) << label;
        EXPECT_EQ(sim::state().idleCallbacks.size(), 1u) << label << ": the idle callback is registered regardless";

        EXPECT_EQ(plugin.send(AcRx::kUnloadAppMsg), AcRx::kRetOK) << label;
        EXPECT_TRUE(sim::state().idleCallbacks.empty()) << label;
        EXPECT_EQ(sim::state().printed, L"") << label;
    }
}

void someCommand() {}
void otherCommand() {}

// As AutoCAD, the host refuses what it already holds: a global name in any
// letter case, and an idle callback registered twice.
TEST(Host, RefusesARegistrationItAlreadyHolds)
{
    struct Case {
        const wchar_t* globalName;
        Acad::ErrorStatus result;
    };
    const Case cases[] = {
        {L"KELPORA_RUN", Acad::eDuplicateKey}, {L"kelpora_run", Acad::eDuplicateKey},
        {L"Kelpora_Run", Acad::eDuplicateKey}, {L"KELPORA_RUN_", Acad::eOk}, {L"KELPORA_RU", Acad::eOk},
    };
    for (const Case& c : cases) {
        sim::reset();
        ASSERT_EQ(sim::addCommand(L"G", L"KELPORA_RUN", L"kelpora", 0, someCommand, nullptr, -1, L"", nullptr), Acad::eOk);
        EXPECT_EQ(sim::addCommand(L"H", c.globalName, L"other", 0, otherCommand, nullptr, -1, L"", nullptr), c.result)
            << sim::toUtf8(c.globalName);
        EXPECT_EQ(sim::state().commands.size(), c.result == Acad::eOk ? 2u : 1u) << sim::toUtf8(c.globalName);
    }
    sim::reset();
    EXPECT_TRUE(sim::registerIdle(someCommand));
    EXPECT_FALSE(sim::registerIdle(someCommand)) << "the same callback twice";
    EXPECT_TRUE(sim::registerIdle(otherCommand));
    EXPECT_EQ(sim::state().idleCallbacks.size(), 2u);
    sim::reset();
}

}  // namespace
