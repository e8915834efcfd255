# Cross toolchain for the simulated Windows hosts: Debian's mingw-w64 with the
# win32 thread model, so nothing pulls in libwinpthread. The host DLLs that the
# deliverables import from are linked by lld-link (see simhost/windows_hosts.cmake).
set(KELPORA_TOOLCHAIN windows-hosts)
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(KELPORA_MINGW x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${KELPORA_MINGW}-gcc-win32)
set(CMAKE_CXX_COMPILER ${KELPORA_MINGW}-g++-win32)
set(CMAKE_ASM_COMPILER ${KELPORA_MINGW}-gcc-win32)
set(CMAKE_RC_COMPILER ${KELPORA_MINGW}-windres)
set(CMAKE_DLLTOOL ${KELPORA_MINGW}-dlltool)
set(CMAKE_FIND_ROOT_PATH /usr/${KELPORA_MINGW})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
