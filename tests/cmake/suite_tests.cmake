# One CTest test per GoogleTest suite of a test program, found when ctest
# starts (the program lists its tests): a suite runs in one process, so a
# program's start-up (sanitizer runtime, the engine's registrations) is paid
# once per suite rather than once per test, and ctest's timing summary still
# names the slow suites. A test is named <folder>/<suite>, e.g.
# engine/foundation/storage/PowerLossTest; `ctest -R PowerLoss` picks it.
#
#   glimmora_add_suite_tests(<target> <folder> [ENVIRONMENT var=value...])

set(GLIMMORA_SUITE_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/suite_tests_list.cmake)

function(glimmora_add_suite_tests target folder)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "" "ENVIRONMENT")
  set(listing "${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.cmake")
  set(include "${CMAKE_CURRENT_BINARY_DIR}/${target}_include.cmake")
  file(GENERATE OUTPUT "${include}" CONTENT
"set(GLIMMORA_PROGRAM [==[$<TARGET_FILE:${target}>]==])
set(GLIMMORA_FOLDER [==[${folder}]==])
set(GLIMMORA_ENVIRONMENT [==[${arg_ENVIRONMENT}]==])
set(GLIMMORA_LISTING [==[${listing}]==])
include([==[${GLIMMORA_SUITE_SCRIPT}]==])
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include}")
endfunction()
