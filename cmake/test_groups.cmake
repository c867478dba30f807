# Groups of tests and the tools each needs. A group whose tools are all here
# is tested; one with a tool missing stops the configure, unless it is skipped
# on purpose (named in QUORVEX_SKIP, or OPTIONAL): then one line says what is
# not tested and why, at configure time and again in ctest's summary, where
# the skip shows as a test of its own. CI turns QUORVEX_REQUIRE_ALL on, so
# that nothing there is ever skipped.

set(QUORVEX_SKIP "" CACHE STRING
  "Groups of tests to skip on purpose when a tool they need is missing (\"screen web\")")
option(QUORVEX_REQUIRE_ALL "Stop the configure when any group of tests would be skipped" OFF)

# quorvex_test_group(<group> WHAT "<what is not tested when skipped>"
#                    [PROGRAMS <program>...] [FILES <path>...] [PACKAGES <package>...]
#                    [OPTIONAL])
# Sets QUORVEX_TEST_<group> to TRUE when every program is found, every file is
# there and every package is found (find_package, whose targets the caller can
# then use), and to FALSE when the group is skipped.
function(quorvex_test_group group)
  cmake_parse_arguments(PARSE_ARGV 1 arg "OPTIONAL" "WHAT" "PROGRAMS;FILES;PACKAGES")
  if(NOT arg_WHAT OR arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "quorvex_test_group(${group}): give WHAT, and nothing it does not know "
                        "(${arg_UNPARSED_ARGUMENTS})")
  endif()

  set(missing)
  foreach(program IN LISTS arg_PROGRAMS)
    string(MAKE_C_IDENTIFIER "QUORVEX_PROGRAM_${program}" found)
    find_program(${found} ${program})
    if(NOT ${found})
      list(APPEND missing ${program})
    endif()
  endforeach()
  foreach(file IN LISTS arg_FILES)
    if(NOT EXISTS "${file}")
      list(APPEND missing ${file})
    endif()
  endforeach()
  foreach(package IN LISTS arg_PACKAGES)
    find_package(${package} QUIET)
    if(NOT ${package}_FOUND)
      list(APPEND missing ${package})
    endif()
  endforeach()

  if(NOT missing)
    set(QUORVEX_TEST_${group} TRUE PARENT_SCOPE)
    return()
  endif()
  list(JOIN missing ", " tools)
  list(LENGTH missing count)
  set(them it)
  if(count GREATER 1)
    set(them them)
  endif()
  # A leading blank keeps CMake from wrapping the line.
  if(QUORVEX_REQUIRE_ALL)
    message(FATAL_ERROR " ${tools} not found: the tests of group '${group}' (${arg_WHAT}) need ${them}, "
                        "and QUORVEX_REQUIRE_ALL lets no group be skipped")
  endif()
  string(REPLACE " " ";" skipped "${QUORVEX_SKIP}")
  if(NOT arg_OPTIONAL AND NOT group IN_LIST skipped)
    set(skip_by "make test SKIP=${group} (cmake -DQUORVEX_SKIP=${group})")
    if(BUILD_TESTING)
      string(APPEND skip_by ", or build no tests (-DBUILD_TESTING=OFF)")
    endif()
    message(FATAL_ERROR " ${tools} not found: the tests of group '${group}' (${arg_WHAT}) need ${them}; "
                        "install ${them}, or skip them on purpose: ${skip_by}")
  endif()

  set(line "skipped: ${arg_WHAT} (${tools} not found)")
  message(NOTICE "${line}")
  # Named by the line itself, so that ctest's list of tests that did not run says it.
  add_test(NAME "${line}" COMMAND ${CMAKE_COMMAND} -E echo "${line}")
  set_tests_properties("${line}" PROPERTIES SKIP_REGULAR_EXPRESSION "^skipped: " LABELS ${group})
  set(QUORVEX_TEST_${group} FALSE PARENT_SCOPE)
endfunction()
