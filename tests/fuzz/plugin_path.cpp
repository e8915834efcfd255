// The one part of a session fuzzer that names a path of its build tree: the
// plug-in build that it loads. The fuzzer's own objects then name none, and are
// the same in every tree (the fault tests' trees share them through ccache).
extern const char* const sessionPluginPath = KELPORA_PLUGIN_PATH;
