# Sets of call forms: the releases whose host calls have the same forms share
# one build of what does not name the year (the native simulated host, the
# native suites). A row of builds/releases.json names its set in "forms".
#
#   kelpora_release_forms(<year> <out>)        the name of the year's set
#   kelpora_forms_years(<forms> <years> <out>)  the years of <years> in that set
#   kelpora_forms_definitions(<forms> <out>)    its compile definitions, without the year
#   kelpora_selected_forms(<out>)               the sets of the selected releases

function(kelpora_release_forms year out)
  kelpora_release_info(${year} r)
  set(${out} ${r_FORMS} PARENT_SCOPE)
endfunction()

function(kelpora_forms_years forms years out)
  set(result "")
  foreach(year IN LISTS years)
    kelpora_release_forms(${year} f)
    if(f STREQUAL forms)
      list(APPEND result ${year})
    endif()
  endforeach()
  set(${out} ${result} PARENT_SCOPE)
endfunction()

function(kelpora_forms_definitions forms out)
  kelpora_releases(all)
  kelpora_forms_years(${forms} "${all}" years)
  list(GET years 0 first)
  kelpora_release_definitions(${first} defs)
  list(FILTER defs EXCLUDE REGEX "^KELPORA_(YEAR|API_RELEASE)=")
  set(${out} ${defs} PARENT_SCOPE)
endfunction()

# kelpora_selected_forms(<out>): the sets of the selected releases, in the order of the table.
function(kelpora_selected_forms out)
  set(result "")
  foreach(year IN LISTS KELPORA_YEARS)
    kelpora_release_forms(${year} forms)
    list(APPEND result ${forms})
  endforeach()
  list(REMOVE_DUPLICATES result)
  set(${out} ${result} PARENT_SCOPE)
endfunction()
