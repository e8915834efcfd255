# Cross toolchain for the deliverables: Debian's clang for the Microsoft C++ ABI
# (AutoCAD's own), linked by lld-link. No MSVC, no Windows SDK and no vendor
# file: the host's and Windows' import libraries are made from our own tables.
set(KELPORA_TOOLCHAIN deliverables)
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR AMD64)
set(KELPORA_MSVC_TARGET x86_64-pc-windows-msvc)
foreach(lang C CXX ASM)
  set(CMAKE_${lang}_COMPILER clang)
  set(CMAKE_${lang}_COMPILER_TARGET ${KELPORA_MSVC_TARGET})
endforeach()
set(CMAKE_CXX_COMPILER clang++)
set(CMAKE_LINKER lld-link)
set(CMAKE_RC_COMPILER llvm-rc)
set(CMAKE_AR llvm-ar)
set(CMAKE_DLLTOOL llvm-dlltool)
set(CMAKE_MT llvm-mt)
# No C runtime to link a test program against: the compiler checks compile only.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
# The C runtime is msvcrt.dll, imported through our own import library.
set(CMAKE_MSVC_RUNTIME_LIBRARY "")
set(CMAKE_POLICY_DEFAULT_CMP0091 NEW)
