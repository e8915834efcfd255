// A plug-in loaded into the simulated host, as AutoCAD loads it: library load,
// then init. Each test starts from a fresh load and a host that has seen nothing.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "simhost/simhost.h"
#include "simhost/text/text.h"

// The release of this executable: the suites are built once for all releases of
// the same call forms, and linked once per release (release_identity.cpp).
extern const int suiteYear;
extern const char* const suitePluginPath;
extern const char* const suiteExpectedDir;

inline const std::wstring releaseYear = std::to_wstring(suiteYear);
inline const std::wstring localName = L"dizezoraruv_" + releaseYear;
inline const std::wstring globalName = L"DIZEZORARUV_" + releaseYear + L"_RUN";

// The text with every "YYYY" replaced by this build's release year.
inline std::wstring withYear(std::wstring text)
{
    for (auto at = text.find(L"YYYY"); at != std::wstring::npos; at = text.find(L"YYYY", at))
        text.replace(at, 4, releaseYear);
    return text;
}

// A page of tests/expected/, which the scenarios read too, with {year} and
// {site} filled in for this build.
inline std::wstring expectedPage(const char* name)
{
    std::ifstream file(std::string(suiteExpectedDir) + "/" + name, std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    EXPECT_TRUE(file.good()) << "cannot read tests/expected/" << name;
    std::wstring text = sim::fromUtf8(bytes.str());
    for (const auto& [key, value] : {std::pair<std::wstring, std::wstring>{L"{year}", releaseYear},
                                     {L"{site}", sim::fromUtf8(KELPORA_SITE)}})
        for (auto at = text.find(key); at != std::wstring::npos; at = text.find(key, at + value.size()))
            text.replace(at, key.size(), value);
    return text;
}

class PluginTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        sim::reset();
        ASSERT_TRUE(plugin.load()) << plugin.loadError();
        sim::state().calls.clear();
    }
    void TearDown() override { plugin.unload(); }

    // Enters the command with the answers queued; returns what it printed.
    // Answers left over, or none at all, mean the test expected fewer prompts.
    std::wstring command(std::initializer_list<sim::Answer> answers)
    {
        sim::State& s = sim::state();
        s.answers = answers;
        s.printed.clear();
        s.prompts.clear();
        EXPECT_TRUE(sim::runCommand(localName)) << "the command is not registered";
        EXPECT_TRUE(s.answers.empty()) << s.answers.size() << " answers were not asked for";
        return s.printed;
    }
    std::wstring command(const std::wstring& answer) { return command({sim::typed(answer)}); }

    sim::Plugin plugin{suitePluginPath};
};
