# One ctest test per GoogleTest suite of a test program, for programs whose
# every start is dear (the Windows tests, each started under Wine): a suite's
# tests run in one process instead of one process each. The suites are read
# from the program itself (--gtest_list_tests) when ctest starts, once per
# build of it, so a new test or suite is picked up without touching CMake.
#
#   sprelo_suite_tests(TARGET PREFIX prefix TIMEOUT seconds [PROPERTIES ...])
#
# registers "<prefix><suite>" for each suite, running the program with
# --gtest_filter=<suite>.* (through CMAKE_CROSSCOMPILING_EMULATOR, if set).

set(SPRELO_SUITE_TESTS_SCRIPT "${CMAKE_CURRENT_LIST_FILE}")

function(sprelo_suite_tests target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "PREFIX;TIMEOUT" "PROPERTIES")
  set(base "${CMAKE_CURRENT_BINARY_DIR}/${target}_suites")
  set(emulator "")
  if(CMAKE_CROSSCOMPILING_EMULATOR)
    set(emulator "${CMAKE_CROSSCOMPILING_EMULATOR}")
  endif()
  set(properties "")
  foreach(property IN LISTS arg_PROPERTIES)
    string(APPEND properties " [==[${property}]==]")
  endforeach()
  string(CONCAT content
    "include([==[${SPRELO_SUITE_TESTS_SCRIPT}]==])\n"
    "sprelo_register_suites(\n"
    "  EXECUTABLE [==[$<TARGET_FILE:${target}>]==]\n"
    "  EMULATOR [==[${emulator}]==]\n"
    "  PREFIX [==[${arg_PREFIX}]==]\n"
    "  TIMEOUT [==[${arg_TIMEOUT}]==]\n"
    "  TESTS_FILE [==[${base}_tests.cmake]==]\n"
    "  PROPERTIES${properties})\n")
  file(GENERATE OUTPUT "${base}_include.cmake" CONTENT "${content}")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${base}_include.cmake")
endfunction()

# Runs inside ctest: lists the program's suites when the program is newer
# than the list made before, and adds their tests.
function(sprelo_register_suites)
  cmake_parse_arguments(PARSE_ARGV 0 arg "" "EXECUTABLE;EMULATOR;PREFIX;TIMEOUT;TESTS_FILE" "PROPERTIES")
  get_filename_component(name "${arg_EXECUTABLE}" NAME_WE)
  if(NOT EXISTS "${arg_EXECUTABLE}")
    add_test("${arg_PREFIX}${name}_NOT_BUILT" "${name}_NOT_BUILT")
    return()
  endif()
  if(EXISTS "${arg_TESTS_FILE}" AND "${arg_TESTS_FILE}" IS_NEWER_THAN "${arg_EXECUTABLE}"
     AND "${arg_TESTS_FILE}" IS_NEWER_THAN "${CMAKE_CURRENT_LIST_FILE}")
    include("${arg_TESTS_FILE}")
    return()
  endif()
  execute_process(COMMAND ${arg_EMULATOR} "${arg_EXECUTABLE}" --gtest_list_tests
                  OUTPUT_VARIABLE listing ERROR_VARIABLE errors RESULT_VARIABLE result TIMEOUT 120)
  if(NOT result EQUAL 0)
    # Listed again at the next run; meanwhile a test that cannot pass says so.
    message(WARNING "${arg_EXECUTABLE} --gtest_list_tests failed (${result}): ${errors}")
    file(REMOVE "${arg_TESTS_FILE}")
    add_test("${arg_PREFIX}${name}_NOT_LISTED" "${name}_NOT_LISTED")
    return()
  endif()
  # A suite is a line of its own that starts in the first column and ends
  # with a dot, before any "# TypeParam = ..." remark.
  # (A parameter's printed value may hold a semicolon, CMake's list separator.)
  string(REPLACE "\r" "" listing "${listing}")
  string(REPLACE ";" "," listing "${listing}")
  string(REPLACE "\n" ";" lines "${listing}")
  set(tests "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^([^ #][^ ]*)\\.( *#.*)?$")
      set(suite "${CMAKE_MATCH_1}")
      set(test "${arg_PREFIX}${suite}")
      string(APPEND tests
             "add_test([==[${test}]==] ${arg_EMULATOR} [==[${arg_EXECUTABLE}]==] [==[--gtest_filter=${suite}.*]==])\n"
             "set_tests_properties([==[${test}]==] PROPERTIES TIMEOUT ${arg_TIMEOUT}")
      foreach(property IN LISTS arg_PROPERTIES)
        string(APPEND tests " [==[${property}]==]")
      endforeach()
      string(APPEND tests ")\n")
    endif()
  endforeach()
  file(WRITE "${arg_TESTS_FILE}" "${tests}")
  include("${arg_TESTS_FILE}")
endfunction()
