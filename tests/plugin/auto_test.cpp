// Automatic mode: AUTO and OFF, and the silent trims of the idle callback.
#include "plugin_test.h"

#include <utility>
#include <vector>

namespace {

const std::wstring enabled = L"Automatic dizezoraruv mode enabled. Will free memory when AutoCAD is minimized.\n";

class Auto : public PluginTest {
protected:
    // One idle turn at the given tick; returns the trims it made.
    int idleAt(std::uint32_t tickMs)
    {
        sim::state().tickMs = tickMs;
        const int before = sim::state().trims;
        sim::idle();
        return sim::state().trims - before;
    }
    void switchOn()
    {
        ASSERT_EQ(command(L"AUTO"), enabled);
        sim::state().minimised = true;
    }
};

TEST_F(Auto, SwitchMessagesFollowTheMode)
{
    EXPECT_EQ(command(L"OFF"), L"Automatic dizezoraruv mode was not enabled.\n");
    EXPECT_EQ(command(L"AUTO"), enabled);
    EXPECT_EQ(command(L"AUTO"), L"Automatic dizezoraruv mode is already enabled.\n");
    EXPECT_EQ(command(L"OFF"), L"Automatic dizezoraruv mode disabled.\n");
    EXPECT_EQ(command(L"OFF"), L"Automatic dizezoraruv mode was not enabled.\n");
    command(L"LANGUAGE");
    EXPECT_EQ(command(L"关闭"), L"自动模式原本未启用。\n");
    EXPECT_EQ(command(L"自动"), L"自动模式已启用，AutoCAD 最小化时将自动释放内存。\n");
    EXPECT_EQ(command(L"AUTO"), L"自动模式已经处于启用状态。\n");
    EXPECT_EQ(command(L"off"), L"自动模式已关闭。\n");
    EXPECT_EQ(sim::state().trims, 0) << "switching does not trim";
}

TEST_F(Auto, TrimsAtMostOncePerIntervalWhileMinimised)
{
    switchOn();
    sim::state().printed.clear();
    // tick, trims expected at that idle turn
    const std::pair<std::uint32_t, int> turns[] = {
        {50000, 1}, {50000, 0}, {51000, 0}, {51999, 0}, {52000, 1}, {52001, 0}, {55000, 1}, {56999, 0}, {57000, 1},
    };
    for (auto [tick, trims] : turns) EXPECT_EQ(idleAt(tick), trims) << "tick " << tick;
    EXPECT_EQ(sim::state().printed, L"") << "automatic trims are silent";
    EXPECT_EQ(sim::state().measurementsTaken, 0) << "automatic trims measure nothing";
}

TEST_F(Auto, NothingHappensWhileOffOrNotMinimised)
{
    sim::state().minimised = true;
    EXPECT_EQ(idleAt(10000), 0) << "automatic mode is off";
    command(L"AUTO");
    sim::state().minimised = false;
    sim::state().cmdActiveReads = 0;
    for (std::uint32_t t = 10000; t < 20000; t += 500) EXPECT_EQ(idleAt(t), 0);
    EXPECT_EQ(sim::state().cmdActiveReads, 0) << "CMDACTIVE is read only for a minimised window";
    // Nothing was stamped meanwhile: the first minimised turn trims at once.
    sim::state().minimised = true;
    EXPECT_EQ(idleAt(20001), 1);
}

TEST_F(Auto, TheIdlePathAsksInOrderAndReadsTheClockOnlyWhenNoCommandRuns)
{
    // Cheapest first: the window, then CMDACTIVE, then the clock; a running
    // command stops the path before the clock is read.
    struct Case {
        bool automatic, minimised, commandRuns;
        int iconicChecks, cmdActiveReads, clockReads, trims;
    };
    const Case cases[] = {
        {false, true, false, 0, 0, 0, 0},
        {true, false, false, 1, 0, 0, 0},
        {true, true, true, 1, 1, 0, 0},
        {true, true, false, 1, 1, 1, 1},
    };
    std::uint32_t tick = 100000;
    for (const Case& c : cases) {
        if (c.automatic) command(L"AUTO");
        else command(L"OFF");
        sim::State& s = sim::state();
        s.minimised = c.minimised;
        s.cmdActiveValue = c.commandRuns ? 1 : 0;
        s.iconicChecks = s.cmdActiveReads = s.clockReads = 0;
        tick += 5000;
        EXPECT_EQ(idleAt(tick), c.trims);
        const std::string label = std::string("automatic ") + (c.automatic ? "on" : "off") + ", minimised " +
                                  (c.minimised ? "yes" : "no") + ", command " + (c.commandRuns ? "running" : "none");
        EXPECT_EQ(s.iconicChecks, c.iconicChecks) << label;
        EXPECT_EQ(s.cmdActiveReads, c.cmdActiveReads) << label;
        EXPECT_EQ(s.clockReads, c.clockReads) << label;
    }
}

TEST_F(Auto, CommandsReadNoClock)
{
    sim::state().minimised = true;
    for (const wchar_t* answer : {L"AUTO", L"RUN", L"HELP", L"LANGUAGE", L"WEB", L"OFF"}) command(answer);
    command({sim::typed(L"x"), sim::cancel()});
    EXPECT_EQ(sim::state().clockReads, 0) << "only the idle path reads the clock";
}

TEST_F(Auto, ARunningCommandHoldsTheTrimBack)
{
    struct Case {
        int status;
        short type;
        std::int32_t value;
        bool active;
    };
    const Case cases[] = {
        {RTNORM, RTSHORT, 1, true},   {RTNORM, RTSHORT, 0, false}, {RTNORM, RTLONG, 4, true},
        {RTNORM, RTLONG, 0, false},   {RTNORM, RTLONG, 65536, true},
        {RTNORM, 5005, 1, false},     {RTERROR, RTSHORT, 1, false}, {RTCAN, RTLONG, 1, false},
    };
    switchOn();
    std::uint32_t tick = 100000;
    for (const Case& c : cases) {
        sim::state().cmdActiveStatus = c.status;
        sim::state().cmdActiveType = c.type;
        sim::state().cmdActiveValue = c.value;
        tick += 5000;
        EXPECT_EQ(idleAt(tick), c.active ? 0 : 1) << "status " << c.status << " type " << c.type << " value " << c.value;
    }
    // A command that held the trim back stamped nothing: the turn after it ends trims.
    sim::state().cmdActiveStatus = RTNORM;
    sim::state().cmdActiveType = RTSHORT;
    sim::state().cmdActiveValue = 1;
    EXPECT_EQ(idleAt(tick + 10000), 0);
    sim::state().cmdActiveValue = 0;
    EXPECT_EQ(idleAt(tick + 10001), 1);
}

// Leaves the stack below the caller full of what reads as a record that says a
// command runs (every 8-byte word a short type, or a short value, of 5003), as
// earlier calls may have left it where the plug-in's record will lie.
[[gnu::noinline]] void leaveCommandRecordsOnTheStack()
{
    volatile std::uint64_t words[1024];
    for (volatile std::uint64_t& word : words) word = static_cast<std::uint64_t>(RTSHORT);
}

TEST_F(Auto, ARecordTheHostLeavesUnwrittenReadsAsNoCommand)
{
    // The host answers RTNORM and writes nothing: only a type the plug-in set
    // itself before the call keeps it from reading what the stack held.
    switchOn();
    sim::state().cmdActiveWritten = false;
    sim::state().tickMs = 100000;
    const AcedOnIdleMsgFn onIdle = sim::state().idleCallbacks.front();
    leaveCommandRecordsOnTheStack();
    onIdle();
    EXPECT_EQ(sim::state().trims, 1) << "a record the host did not write was read";
    EXPECT_EQ(sim::state().cmdActiveReads, 1);
}

TEST_F(Auto, IntervalHoldsAcrossTheTickCounterWrap)
{
    // GetTickCount wraps after 49.7 days; the interval is counted modulo 2^32
    // from the last stamp. Each row starts afresh: tick, trims expected there.
    struct Case {
        const char* what;
        std::vector<std::pair<std::uint32_t, int>> turns;
    };
    const Case cases[] = {
        {"stamped before the wrap, next turn after it",
         {{0xFFFFFC00u, 1}, {0x00000100u, 0}, {0x000003CFu, 0}, {0x000003D0u, 1}}},
        // a stamp plus the interval that wraps must not make the turns before the wrap due
        {"idle turns on both sides of the wrap",
         {{0xFFFFFC00u, 1}, {0xFFFFFE00u, 0}, {0xFFFFFFFFu, 0}, {0x00000000u, 0}, {0x000003CFu, 0},
          {0x000003D0u, 1}, {0x00000500u, 0}, {0x00000BA0u, 1}}},
        {"turns across the top bit",
         {{0x7FFFFC00u, 1}, {0x7FFFFFFFu, 0}, {0x80000000u, 0}, {0x800003CFu, 0}, {0x800003D0u, 1}}},
    };
    for (const Case& c : cases) {
        command(L"OFF");
        switchOn();
        for (auto [tick, trims] : c.turns) EXPECT_EQ(idleAt(tick), trims) << c.what << ", tick 0x" << std::hex << tick;
    }
}

TEST_F(Auto, AStampOfZeroCountsAsNoAttempt)
{
    switchOn();
    EXPECT_EQ(idleAt(0), 1);
    EXPECT_EQ(idleAt(10), 1) << "a stamp that happens to be 0 lets the next turn through";
}

TEST_F(Auto, SwitchingOnAgainResetsTheThrottleButAutoWhileOnDoesNot)
{
    switchOn();
    EXPECT_EQ(idleAt(30000), 1);
    command(L"AUTO");
    EXPECT_EQ(idleAt(30500), 0) << "AUTO while on keeps the stamp";
    command(L"OFF");
    EXPECT_EQ(idleAt(31000), 0) << "off";
    command(L"AUTO");
    EXPECT_EQ(idleAt(31000), 1) << "switched on again: the first turn trims at once";
}

TEST_F(Auto, RunAndARefusedTrimLeaveTheThrottleAlone)
{
    switchOn();
    EXPECT_EQ(idleAt(40000), 1);
    sim::state().tickMs = 40100;
    command(L"RUN");
    EXPECT_EQ(sim::state().trims, 2) << "RUN trims at once while automatic mode is on";
    EXPECT_EQ(idleAt(41999), 0) << "RUN took no stamp";
    sim::state().trimSucceeds = false;
    sim::state().printed.clear();
    EXPECT_EQ(idleAt(42000), 1);
    EXPECT_EQ(sim::state().printed, L"") << "a refused automatic trim is not reported";
    EXPECT_EQ(idleAt(43000), 0) << "the stamp stands whatever the trim's outcome";
    EXPECT_EQ(idleAt(44000), 1);
}

}  // namespace
