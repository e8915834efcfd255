# For Windows, one folder per release, hosts/<year>/, with what the release's
# deliverable is loaded against:
# - the host DLLs that the release table names, each exporting exactly the
#   functions the table gives it, every one forwarded to simcore.dll;
# - simcore.dll, the simulated host itself built with the release's definitions,
#   which holds all host state and exports the union of those functions;
# - simhost.exe, the host program.
# A function that the table lists and the host does not define stops the link
# of simcore.dll; a DLL that another release needs is simply not in the folder.
# Not built by default: scripts/build makes only the deliverables.
add_custom_target(kelpora_hosts)

set(KELPORA_SIMHOST_WIN_SOURCES plugin_win.cpp plugin_image_win.cpp interpose_win.cpp window_win.cpp heap_win.cpp terminal_win.cpp main_win.cpp)

foreach(year IN LISTS KELPORA_YEARS)
  kelpora_release_definitions(${year} defs)
  set(dir "${CMAKE_BINARY_DIR}/hosts/${year}")
  set(gen "${CMAKE_BINARY_DIR}/hostdefs/${year}")
  kelpora_host_libs(${year} dlls)

  set(coreExports simhostMain)
  set(forwarders "")
  foreach(dll IN LISTS dlls)
    kelpora_host_exports(${year} ${dll} exports)
    list(APPEND coreExports ${exports})
    string(REGEX REPLACE "\\.dll$" "" base "${dll}")
    set(lines "")
    foreach(symbol IN LISTS exports)
      string(APPEND lines "    ${symbol} = simcore.${symbol}\n")
    endforeach()
    file(CONFIGURE OUTPUT "${gen}/${base}.def" CONTENT "LIBRARY \"${dll}\"\nEXPORTS\n${lines}" @ONLY)

    set(target kelpora_host_${year}_${base})
    add_library(${target} SHARED EXCLUDE_FROM_ALL forwarder_win.cpp "${gen}/${base}.def")
    set_target_properties(${target} PROPERTIES OUTPUT_NAME ${base} PREFIX ""
      RUNTIME_OUTPUT_DIRECTORY "${dir}" ARCHIVE_OUTPUT_DIRECTORY "${gen}/forwarders")
    target_link_options(${target} PRIVATE -nostdlib -Wl,-e,forwarderEntry -Wl,--no-insert-timestamp)
    list(APPEND forwarders ${target})
  endforeach()

  list(REMOVE_DUPLICATES coreExports)
  list(JOIN coreExports "\n    " lines)
  file(CONFIGURE OUTPUT "${gen}/simcore.def" CONTENT "LIBRARY \"simcore.dll\"\nEXPORTS\n    ${lines}\n" @ONLY)

  set(core kelpora_simcore_${year})
  add_library(${core} SHARED EXCLUDE_FROM_ALL ${KELPORA_SIMHOST_SOURCES} ${KELPORA_SIMHOST_WIN_SOURCES}
    "${gen}/simcore.def")
  set_target_properties(${core} PROPERTIES OUTPUT_NAME simcore PREFIX ""
    RUNTIME_OUTPUT_DIRECTORY "${dir}" ARCHIVE_OUTPUT_DIRECTORY "${gen}")
  target_include_directories(${core} PRIVATE "${PROJECT_SOURCE_DIR}")
  target_compile_definitions(${core} PRIVATE ${defs} NOMINMAX)
  target_compile_options(${core} PRIVATE -Wall -Wextra)
  target_link_libraries(${core} PRIVATE user32 shell32)
  # Nothing but Windows' own DLLs next to it: the compiler's runtime is linked in.
  target_link_options(${core} PRIVATE -static -static-libgcc -static-libstdc++ -Wl,--no-insert-timestamp)

  set(program kelpora_simhost_program_${year})
  add_executable(${program} EXCLUDE_FROM_ALL exe_win.cpp)
  set_target_properties(${program} PROPERTIES OUTPUT_NAME simhost RUNTIME_OUTPUT_DIRECTORY "${dir}")
  target_link_libraries(${program} PRIVATE ${core})
  target_link_options(${program} PRIVATE -municode -static -Wl,--no-insert-timestamp)

  add_dependencies(kelpora_hosts ${program} ${forwarders})
endforeach()
