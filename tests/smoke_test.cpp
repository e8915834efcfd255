#include <gtest/gtest.h>
#include "simhost/sim.h"

TEST(Smoke, LoadsAndRuns)
{
    sim::reset();
    sim::Plugin plugin(KELPORA_PLUGIN_PATH);
    ASSERT_TRUE(plugin.load());
    EXPECT_EQ(plugin.apiVersion(), static_cast<std::uint32_t>(KELPORA_API_RELEASE << 16));
    for (auto& c : sim::state().calls) std::wcout << L"call " << c << std::endl;
    sim::state().answers = {sim::typed(L"help")};
    EXPECT_TRUE(sim::runCommand(L"dizezoraruv_" + std::to_wstring(KELPORA_YEAR)));
    std::wcout << sim::state().printed << std::endl;
    for (auto& c : sim::state().calls) std::wcout << c << std::endl;
    plugin.unload();
}
