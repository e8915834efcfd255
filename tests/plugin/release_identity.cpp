// The one part of a suite built for its own release and tree: which release
// it is, the plug-in build that it loads, and where the expected pages are. The
// suites' own objects then name no path, and are the same in every tree.
extern const int suiteYear = KELPORA_YEAR;
extern const char* const suitePluginPath = KELPORA_PLUGIN_PATH;
extern const char* const suiteExpectedDir = KELPORA_EXPECTED_DIR;
