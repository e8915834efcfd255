// The simulated host's command line: "Command: ", the plug-in's prompts, the
// host's own commands, and the ObjectARX applications it has loaded.
#pragma once

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "simhost/api/host_api.h"
#include "simhost/bundle/bundle.h"
#include "simhost/cmdline/host_main.h"
#include "simhost/cmdline/input.h"
#include "simhost/loader/plugin.h"
#include "simhost/state/state.h"
#include "simhost/windows/main_window.h"

namespace sim {

class Host {
public:
    Host(Typing typing, const HostRelease& release) : release_(release), input_(screen_, typing) {}
    // Loads the applications, then runs commands until QUIT or the end of
    // input; returns the exit code.
    int run(const std::vector<std::string>& applications);
    // Plays an AutoCAD of that series with these bundles installed (autoloader.cpp).
    void startAs(const Series& series, std::vector<std::string> bundles);

private:
    struct HostCommand {
        const wchar_t* name;
        const wchar_t* arguments;
        const wchar_t* help;
        void (Host::*run)(const std::wstring& arguments);
    };
    static const HostCommand hostCommands[];
    // The host command of that name (any letter case, a leading _ allowed), or null.
    static const HostCommand* findHostCommand(const std::wstring& name);

    void idleTurn();
    // What the message loop does while no line has come yet.
    void waitingTurn();
    // Moves what the host recorded into the bounded lists that CALLS and TRIMS
    // show, and drops what no host command shows: a session of any length
    // holds as much as a short one.
    void collectRecords();
    void execute(const std::wstring& name);
    Answer answerPrompt();

    // Applications (applications.cpp).
    // folder: a bundle's, resolved, that the file must lie in as it is loaded.
    bool load(const std::wstring& path, const std::string& folder = {});
    void unload(std::size_t index);
    int finish();

    // The autoloader (autoloader.cpp).
    std::wstring banner() const;
    bool startAutoloader();
    bool demandLoad(const std::wstring& name);
    void checkRegistered(const BundleModule& module, std::size_t commandsBefore);

    // Host commands (host_commands.cpp).
    void arxLoad(const std::wstring& arguments);
    void arxUnload(const std::wstring& arguments);
    void minimise(const std::wstring& arguments);
    void restore(const std::wstring& arguments);
    void idleFor(const std::wstring& arguments);
    void clock(const std::wstring& arguments);
    void trims(const std::wstring& arguments);
    void fake(const std::wstring& arguments);
    void calls(const std::wstring& arguments);
    void help(const std::wstring& arguments);
    void quit(const std::wstring& arguments);

    const HostRelease release_;
    Screen screen_;
    Input input_;
    std::vector<std::unique_ptr<Plugin>> applications_;
    std::wstring lastCommand_;
    // The host calls since the last CALLS, repeats counted; the oldest go first.
    struct CallRun {
        std::wstring call;
        std::size_t times;
    };
    std::deque<CallRun> callRuns_;
    std::size_t callsDropped_ = 0;
    // The idle trims since the last TRIMS: all counted, the latest kept.
    std::deque<std::uint32_t> idleTrims_;
    std::size_t idleTrimCount_ = 0;
    bool quitting_ = false;
    bool seriesGiven_ = false;
    Series series_;
    std::vector<std::string> bundles_;
    std::vector<BundleModule> onDemand_;  // modules that their commands load
};

}  // namespace sim
