// The help page and the language switch, as the user sees them.
#include "plugin_test.h"

namespace {

const std::wstring englishHelp =
    L"\n=== DIZEZORARUV_YYYY Command Help ===\n\n"
    L"Description:\n  Automatically frees memory when AutoCAD is minimized to improve performance.\n\n"
    L"Options:\n"
    L"  RUN      - Run memory freeing once immediately\n"
    L"  AUTO     - Enable automatic memory freeing when AutoCAD is minimized\n"
    L"  OFF      - Disable automatic memory freeing\n"
    L"  LANGUAGE - Switch language (English/Chinese)\n"
    L"  HELP     - Show this help information\n"
    L"  WEB      - Open https://kelpora.com/ in your browser\n"
    L"\n"
    L"Shortcuts:\n"
    L"Examples:\n"
    L"  DIZEZORARUV_YYYY RUN      - RUN      - Free memory once\n"
    L"  DIZEZORARUV_YYYY AUTO     - AUTO     - Enable automatic mode\n"
    L"  DIZEZORARUV_YYYY LANGUAGE - LANGUAGE - Switch language\n"
    L"  DIZEZORARUV_YYYY WEB      - Open the official website\n";

const std::wstring chineseHelp =
    L"\n=== DIZEZORARUV 命令帮助 ===\n\n"
    L"说明:\n  当 AutoCAD 最小化时自动释放内存以提高性能。\n\n"
    L"选项:\n"
    L"  运行  - 立即运行一次内存释放\n"
    L"  自动  - 启用自动内存释放（当 AutoCAD 最小化时）\n"
    L"  关闭  - 禁用自动内存释放\n"
    L"  语言  - 切换语言（英文/中文）\n"
    L"  帮助  - 显示此帮助信息\n"
    L"  网站/官网 - 在浏览器中打开 https://kelpora.com/\n"
    L"\n"
    L"快捷键:\n"
    L"示例:\n"
    L"  DIZEZORARUV_YYYY RUN      - 运行  - 释放一次内存\n"
    L"  DIZEZORARUV_YYYY AUTO     - 自动  - 启用自动模式\n"
    L"  DIZEZORARUV_YYYY LANGUAGE - 语言  - 切换语言\n"
    L"  DIZEZORARUV_YYYY WEB      - 打开官方网站\n";

class Help : public PluginTest {};

TEST_F(Help, EnglishPageEndsWithTheAutomaticModeStatus)
{
    EXPECT_EQ(command(L"HELP"), withYear(englishHelp + L"\nAutomatic mode: DISABLED\n"));
    command(L"AUTO");
    EXPECT_EQ(command(L"h"), withYear(englishHelp + L"\nAutomatic mode: ENABLED\n"));
    EXPECT_EQ(sim::state().trims, 0) << "the help page changes nothing";
}

TEST_F(Help, ChinesePageKeepsTheFramesAndExampleFormats)
{
    command(L"LANGUAGE");
    EXPECT_EQ(command(L"帮助"), withYear(chineseHelp + L"\n自动模式：已禁用\n"));
    command(L"自动");
    EXPECT_EQ(command(L"帮"), withYear(chineseHelp + L"\n自动模式：已启用\n"));
}

TEST_F(Help, LanguageSwitchConfirmsInTheNewLanguageAndTouchesNothingElse)
{
    command(L"AUTO");
    EXPECT_EQ(command(L"LANGUAGE"), L"\n语言已切换为中文。\n");
    EXPECT_EQ(command(L"语言"), L"\nLanguage changed to English.\n");
    EXPECT_EQ(command(L"lang"), L"\n语言已切换为中文。\n");
    EXPECT_EQ(sim::state().trims, 0);
    EXPECT_EQ(command(L"自动"), L"自动模式已经处于启用状态。\n") << "automatic mode kept its state";
}

TEST_F(Help, FixedTextsStayEnglishInChinese)
{
    command(L"LANGUAGE");
    sim::state().measurements = {{true, 700ull << 20}, {true, 200ull << 20}};
    EXPECT_EQ(command(L"运行"), withYear(L"\n[dizezoraruv_YYYY run] Released memory: 500.00 MB.\n自动模式：已禁用\n"));
    sim::state().trimSucceeds = false;
    EXPECT_EQ(command(L""), L"\nFailed to empty memory.\n");
    EXPECT_EQ(command({sim::cancel()}), L"\n*Cancel*\n");
}

}  // namespace
