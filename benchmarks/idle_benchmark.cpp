// The idle callback runs on every idle turn of the host's message loop: its cost
// with automatic mode off, on with the window restored, and on while throttled.
#include <benchmark/benchmark.h>

#include "simhost/sim.h"

namespace {

AcedOnIdleMsgFn loadedIdleCallback(sim::Plugin& plugin, const wchar_t* option)
{
    sim::reset();
    plugin.load();
    if (option) {
        sim::state().answers = {sim::typed(option)};
        sim::runCommand(L"dizezoraruv_" + std::to_wstring(KELPORA_YEAR));
    }
    return sim::state().idleCallbacks.at(0);
}

void run(benchmark::State& bench, const wchar_t* option, bool minimised)
{
    sim::Plugin plugin(KELPORA_PLUGIN_PATH);
    const AcedOnIdleMsgFn onIdle = loadedIdleCallback(plugin, option);
    sim::state().minimised = minimised;
    for (auto _ : bench) onIdle();
    bench.counters["trims"] = sim::state().trims;
    plugin.unload();
}

void IdleWhileOff(benchmark::State& bench) { run(bench, nullptr, true); }
void IdleWhileOnRestored(benchmark::State& bench) { run(bench, L"AUTO", false); }
void IdleWhileOnThrottled(benchmark::State& bench) { run(bench, L"AUTO", true); }

BENCHMARK(IdleWhileOff);
BENCHMARK(IdleWhileOnRestored);
BENCHMARK(IdleWhileOnThrottled);

}  // namespace

BENCHMARK_MAIN();
