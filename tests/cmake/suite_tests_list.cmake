# Run by ctest as it starts (see suite_tests.cmake): lists the program's
# suites and adds one test per suite. A program that is missing or cannot
# list its tests becomes one failing test of its own name, so nothing is
# skipped quietly.

set(name_base "${GLIMMORA_FOLDER}")
if(NOT EXISTS "${GLIMMORA_PROGRAM}")
  add_test("${name_base}/NOT_BUILT" "${GLIMMORA_PROGRAM}")
  return()
endif()

# The listing is kept beside the program and made again only when the
# program is newer.
set(listing "${GLIMMORA_LISTING}")
if(NOT EXISTS "${listing}" OR "${GLIMMORA_PROGRAM}" IS_NEWER_THAN "${listing}")
  execute_process(COMMAND "${GLIMMORA_PROGRAM}" --gtest_list_tests
                  OUTPUT_VARIABLE out RESULT_VARIABLE rc TIMEOUT 120)
  if(NOT rc EQUAL 0)
    add_test("${name_base}/LIST_FAILED" "${GLIMMORA_PROGRAM}" --gtest_list_tests)
    return()
  endif()
  set(suites "")
  string(REPLACE "\n" ";" lines "${out}")
  foreach(line IN LISTS lines)
    # Suite lines start at the left margin and end with a dot (typed and
    # parameterised suites add a comment); test lines are indented.
    if(line MATCHES "^([A-Za-z0-9_/]+)\\.( +#.*)?$")
      set(suite "${CMAKE_MATCH_1}")
      if(NOT suite MATCHES "^DISABLED_" AND NOT suite MATCHES "/DISABLED_")
        list(APPEND suites "${suite}")
      endif()
    endif()
  endforeach()
  list(REMOVE_DUPLICATES suites)
  file(WRITE "${listing}" "set(suites [==[${suites}]==])\n")
endif()
include("${listing}")

if(NOT suites)
  add_test("${name_base}/NO_TESTS" "${GLIMMORA_PROGRAM}" --gtest_list_tests)
  set_tests_properties("${name_base}/NO_TESTS" PROPERTIES WILL_FAIL TRUE)
  return()
endif()
foreach(suite IN LISTS suites)
  set(test "${name_base}/${suite}")
  add_test("${test}" "${GLIMMORA_PROGRAM}" "--gtest_filter=${suite}.*")
  if(GLIMMORA_ENVIRONMENT)
    set_tests_properties("${test}" PROPERTIES ENVIRONMENT "${GLIMMORA_ENVIRONMENT}")
  endif()
endforeach()
