# kelpora_add_plugin(<year>): the plug-in of one release, from the one source.
# Natively it is a shared module that the simulated host loads; for Windows it is
# kelpora_<year>.arx, linked against import libraries of that release's host DLLs.

set(KELPORA_PLUGIN_SOURCES
  host/entry.cpp
  host/api_version.S
  command/command.cpp
  command/keywords.cpp
  command/dispatch.cpp
  memory/release.cpp
  memory/auto.cpp
  messages/catalog.cpp
  messages/website.cpp
)

include(${CMAKE_CURRENT_LIST_DIR}/versioninfo.cmake)

# Import libraries of the release's host DLLs, made from builds/releases.json.
function(kelpora_host_import_libs year out)
  set(dir "${CMAKE_BINARY_DIR}/hostlibs/${year}")
  kelpora_host_libs(${year} dlls)
  set(libs "")
  foreach(dll IN LISTS dlls)
    kelpora_host_exports(${year} ${dll} exports)
    string(REGEX REPLACE "\\.dll$" "" base "${dll}")
    list(JOIN exports "\n    " lines)
    file(CONFIGURE OUTPUT "${dir}/${base}.def" CONTENT "LIBRARY \"${dll}\"\nEXPORTS\n    ${lines}\n" @ONLY)
    set(lib "${dir}/lib${base}.a")
    add_custom_command(OUTPUT "${lib}"
      COMMAND "${CMAKE_DLLTOOL}" -d "${dir}/${base}.def" -D "${dll}" -l "${lib}"
      DEPENDS "${dir}/${base}.def" "${KELPORA_RELEASE_TABLE}"
      COMMENT "Import library of ${dll} for AutoCAD ${year}")
    list(APPEND libs "${lib}")
  endforeach()
  add_custom_target(kelpora_hostlibs_${year} DEPENDS ${libs})
  set(${out} ${libs} PARENT_SCOPE)
endfunction()

function(kelpora_add_plugin year)
  kelpora_release_info(${year} r)
  kelpora_release_definitions(${year} defs)
  set(target kelpora_${year})
  set(sources ${KELPORA_PLUGIN_SOURCES} command/answer_${r_PROMPT}.cpp)
  list(TRANSFORM sources PREPEND "${PROJECT_SOURCE_DIR}/")

  if(WIN32)
    kelpora_version_resource(${year} versionInfo)
    add_library(${target} SHARED ${sources} "${PROJECT_SOURCE_DIR}/host/exports.def" "${versionInfo}")
    kelpora_host_import_libs(${year} hostlibs)
    add_dependencies(${target} kelpora_hostlibs_${year})
    # The host process has no MinGW runtime DLLs: link the compiler's runtime in.
    target_link_libraries(${target} PRIVATE ${hostlibs} kernel32 user32 shell32)
    target_link_options(${target} PRIVATE -static -static-libgcc -static-libstdc++ -Wl,--no-insert-timestamp
                        $<$<CONFIG:Release,MinSizeRel>:-s>)
    set_target_properties(${target} PROPERTIES PREFIX "" SUFFIX ".arx")
    # Installs the deliverable alone, not the import library the linker writes beside it.
    install(FILES $<TARGET_FILE:${target}> DESTINATION .)
  else()
    add_library(${target} MODULE ${sources} "${PROJECT_SOURCE_DIR}/platform/crt_posix.cpp")
    target_link_libraries(${target} PRIVATE kelpora_simhost_${year})
    target_link_options(${target} PRIVATE -Wl,-z,defs)
    set_target_properties(${target} PROPERTIES PREFIX "")
    # Unique symbols would keep the module mapped after dlclose.
    target_compile_options(${target} PRIVATE $<$<COMPILE_LANGUAGE:CXX>:-fno-gnu-unique>)
  endif()

  target_include_directories(${target} PRIVATE "${PROJECT_SOURCE_DIR}")
  target_compile_definitions(${target} PRIVATE ${defs})
  target_compile_options(${target} PRIVATE
    $<$<COMPILE_LANGUAGE:CXX>:-fno-exceptions -fno-rtti -Wall -Wextra -Werror>)
  set_target_properties(${target} PROPERTIES CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
endfunction()
