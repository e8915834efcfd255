# For Windows, one folder per release, hosts/<year>/, with what the release's
# deliverable is loaded against:
# - the host DLLs that the release table names, each exporting exactly the
#   functions the table gives it under their decorated names, every one
#   forwarded to simcore.dll; they hold no code and are linked by lld-link,
#   whose .def files take the host's decorated names as they are;
# - simcore.dll, the simulated host itself built with the release's definitions,
#   which holds all host state and exports each host function as a plain C name;
# - simhost.exe, the host program.
# A function that the table lists and the host does not define stops the link
# of simcore.dll; a DLL that another release needs is simply not in the folder.
set(KELPORA_SIMHOST_WIN_SOURCES api/abi_win.cpp api/heap_win.cpp windows/calls_win.cpp loader/load_win.cpp)
# Windows' counterparts of what the call forms do not shape.
set(KELPORA_SIMHOST_WIN_COMMON_SOURCES loader/pe_image_win.cpp bundle/xml_win.cpp bundle/files_win.cpp
  text/path_win.cpp
  cmdline/terminal_win.cpp)
# What names the year: compiled for each release, the rest once per set of call forms.
set(KELPORA_SIMHOST_WIN_YEAR_SOURCES cmdline/main_win.cpp windows/main_window_win.cpp)

find_program(KELPORA_LLD_LINK lld-link REQUIRED)
find_program(KELPORA_CLANG clang REQUIRED)
kelpora_vtable_slot_definitions(slotDefs)

# kelpora_host_dll(YEAR DLL DIR GEN FORWARD OUT [LLD-LINK OPTION...]): the host DLL
# DLL of release YEAR into DIR (its .def and import library in GEN), holding no
# code: each function that the release table gives it, under its decorated
# name, is forwarded to FORWARD, in which @core@ is simcore.dll's C name of it.
# OUT: the DLL's path. Here for the hosts, and for the benchmark under Wine.
function(kelpora_host_dll year dll dir gen forward out)
  # The one object that lld-link needs to write a DLL of forwarders alone, once
  # in each folder of the build (a rule serves the targets of its own folder only).
  set(empty "${CMAKE_CURRENT_BINARY_DIR}/hostdefs/empty.obj")
  get_property(made DIRECTORY PROPERTY kelpora_empty_object)
  if(NOT made)
    add_custom_command(OUTPUT "${empty}"
      COMMAND "${CMAKE_COMMAND}" -E make_directory "${CMAKE_CURRENT_BINARY_DIR}/hostdefs"
      COMMAND "${KELPORA_CLANG}" --target=x86_64-pc-windows-msvc -c -x c /dev/null -o "${empty}"
      COMMENT "An empty object for the host DLLs")
    set_property(DIRECTORY PROPERTY kelpora_empty_object 1)
  endif()
  kelpora_host_exports(${year} ${dll} exports)
  string(REGEX REPLACE "\\.dll$" "" base "${dll}")
  set(lines "")
  foreach(symbol IN LISTS exports)
    kelpora_simcore_name("${symbol}" core)
    string(REPLACE "@core@" "${core}" to "${forward}")
    string(APPEND lines "    ${symbol}=${to}\n")
  endforeach()
  kelpora_write_file("${gen}/${base}.def" "LIBRARY \"${dll}\"\nEXPORTS\n${lines}")
  add_custom_command(OUTPUT "${dir}/${dll}"
    COMMAND "${CMAKE_COMMAND}" -E make_directory "${dir}"
    COMMAND "${KELPORA_LLD_LINK}" /nologo /dll /noentry /machine:x64 /nodefaultlib /brepro ${ARGN}
            "/def:${gen}/${base}.def" "/out:${dir}/${dll}" "/implib:${gen}/${base}.lib" "${empty}"
    DEPENDS "${gen}/${base}.def" "${empty}"
    COMMENT "Host DLL ${dll} of AutoCAD ${year}")
  set(${out} "${dir}/${dll}" PARENT_SCOPE)
endfunction()

# simcore.dll's C name of a host function: ?name@Class@@... gives simhost_Class_name,
# ?name@@... and a plain name give simhost_name.
function(kelpora_simcore_name decorated out)
  if(decorated MATCHES "^\\?([A-Za-z0-9_]+)@([A-Za-z0-9_]+)@@")
    set(${out} "simhost_${CMAKE_MATCH_2}_${CMAKE_MATCH_1}" PARENT_SCOPE)
  elseif(decorated MATCHES "^\\?([A-Za-z0-9_]+)@@")
    set(${out} "simhost_${CMAKE_MATCH_1}" PARENT_SCOPE)
  else()
    set(${out} "simhost_${decorated}" PARENT_SCOPE)
  endif()
endfunction()

add_custom_target(kelpora_hosts ALL)

# The hosts serve the tests, which their speed does not hold up: built at -O1,
# after the build type's level, which compiles in about half the time of -O3.
# The benchmark's tree (KELPORA_BENCH) times the simulated host itself and
# keeps the build type's level.
# With <string> precompiled, GCC 12 no longer takes MinGW's inline wmemcpy for
# a system header's code, and reports there the false positives of its bounds
# checks on std::wstring (one per string made from a short literal), which it
# keeps quiet without the precompiled header: the two checks are off here.
set(hostOptions -Wall -Wextra -Wno-array-bounds -Wno-stringop-overread)
if(NOT KELPORA_BENCH)
  list(APPEND hostOptions -O1)
endif()

# Compiled once for every release; its precompiled header (Windows' headers, as
# platform/win.h takes them, and the standard ones) serves every target here.
add_library(kelpora_simcore_common OBJECT ${KELPORA_SIMHOST_COMMON_SOURCES} ${KELPORA_SIMHOST_WIN_COMMON_SOURCES})
target_include_directories(kelpora_simcore_common PRIVATE "${PROJECT_SOURCE_DIR}" "${KELPORA_GENERATED}")
target_compile_definitions(kelpora_simcore_common PRIVATE NOMINMAX)
target_compile_options(kelpora_simcore_common PRIVATE ${hostOptions})
target_precompile_headers(kelpora_simcore_common PRIVATE "${PROJECT_SOURCE_DIR}/builds/pch_windows.h"
  ${KELPORA_PCH_STANDARD})

kelpora_selected_forms(KELPORA_FORMS)
foreach(forms IN LISTS KELPORA_FORMS)
  kelpora_forms_definitions(${forms} defs)
  add_library(kelpora_simcore_objects_${forms} OBJECT ${KELPORA_SIMHOST_SOURCES} ${KELPORA_SIMHOST_WIN_SOURCES})
  target_include_directories(kelpora_simcore_objects_${forms} PRIVATE "${PROJECT_SOURCE_DIR}")
  target_compile_definitions(kelpora_simcore_objects_${forms} PRIVATE ${defs} ${slotDefs} NOMINMAX)
  target_compile_options(kelpora_simcore_objects_${forms} PRIVATE ${hostOptions})
  target_precompile_headers(kelpora_simcore_objects_${forms} REUSE_FROM kelpora_simcore_common)
endforeach()

foreach(year IN LISTS KELPORA_YEARS)
  kelpora_release_definitions(${year} defs)
  set(dir "${CMAKE_BINARY_DIR}/hosts/${year}")
  set(gen "${CMAKE_BINARY_DIR}/hostdefs/${year}")
  kelpora_host_libs(${year} dlls)

  set(coreExports simhostMain)
  set(hostDlls "")
  foreach(dll IN LISTS dlls)
    kelpora_host_exports(${year} ${dll} exports)
    foreach(symbol IN LISTS exports)
      kelpora_simcore_name("${symbol}" core)
      list(APPEND coreExports ${core})
    endforeach()
    kelpora_host_dll(${year} ${dll} "${dir}" "${gen}" "simcore.@core@" file)
    list(APPEND hostDlls "${file}")
  endforeach()
  add_custom_target(kelpora_host_dlls_${year} DEPENDS ${hostDlls})

  list(REMOVE_DUPLICATES coreExports)
  list(JOIN coreExports "\n    " lines)
  kelpora_write_file("${gen}/simcore.def" "LIBRARY \"simcore.dll\"\nEXPORTS\n    ${lines}\n")

  set(core kelpora_simcore_${year})
  kelpora_release_forms(${year} forms)
  add_library(${core} SHARED ${KELPORA_SIMHOST_WIN_YEAR_SOURCES} $<TARGET_OBJECTS:kelpora_simcore_objects_${forms}>
    $<TARGET_OBJECTS:kelpora_simcore_common> "${gen}/simcore.def")
  set_target_properties(${core} PROPERTIES OUTPUT_NAME simcore PREFIX ""
    RUNTIME_OUTPUT_DIRECTORY "${dir}" ARCHIVE_OUTPUT_DIRECTORY "${gen}")
  target_include_directories(${core} PRIVATE "${PROJECT_SOURCE_DIR}")
  target_compile_definitions(${core} PRIVATE ${defs} ${slotDefs} NOMINMAX)
  target_compile_options(${core} PRIVATE ${hostOptions})
  target_precompile_headers(${core} REUSE_FROM kelpora_simcore_common)
  target_link_libraries(${core} PRIVATE user32 shell32 ole32 oleaut32 ntdll)
  # Nothing but Windows' own DLLs next to it: the compiler's runtime is linked in.
  target_link_options(${core} PRIVATE -static -static-libgcc -static-libstdc++ -Wl,--no-insert-timestamp)

  set(program kelpora_simhost_program_${year})
  add_executable(${program} cmdline/exe_win.cpp)
  set_target_properties(${program} PROPERTIES OUTPUT_NAME simhost RUNTIME_OUTPUT_DIRECTORY "${dir}")
  target_link_libraries(${program} PRIVATE ${core})
  target_link_options(${program} PRIVATE -municode -static -Wl,--no-insert-timestamp)

  add_dependencies(kelpora_hosts ${program} kelpora_host_dlls_${year})
endforeach()
