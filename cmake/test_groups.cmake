# Groups of tests and what each needs, as needs.txt beside this file lists
# them. A group whose needs are all here is tested; one with a need missing
# stops the configure, unless it is skipped on purpose (named in QUORVEX_SKIP)
# or optional: then one line says what is not tested and why, at configure
# time and again in ctest's summary, where the skip shows as a test of its
# own. The groups that stop it are named at the end of the configure, all in
# one message with the Debian package of each missing need and the one
# apt-get line that installs them. CI turns QUORVEX_REQUIRE_ALL on, so that
# nothing there is ever skipped.

set(QUORVEX_SKIP "" CACHE STRING
  "Groups of tests to skip on purpose when a tool they need is missing (\"screen web\")")
option(QUORVEX_REQUIRE_ALL "Stop the configure when any group of tests would be skipped" OFF)
set(QUORVEX_NEEDS_LIST ${CMAKE_CURRENT_LIST_DIR}/needs.txt CACHE FILEPATH
  "The list of what each group of tests needs")
# A relative path in the list is from the top of the source tree.
get_filename_component(quorvex_tree ${CMAKE_CURRENT_LIST_DIR} DIRECTORY)

# Reads the list into global properties: QUORVEX_GROUPS, the groups in their
# order, and for each group its KIND ("", optional or ci), WHAT and NEEDS,
# each need "how|need|package".
function(quorvex_read_needs)
  set_property(DIRECTORY ${CMAKE_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
    ${QUORVEX_NEEDS_LIST})
  file(STRINGS ${QUORVEX_NEEDS_LIST} lines)
  set(group "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^[ \t]*(#|$)")
      continue()
    elseif(line MATCHES "^([a-z0-9_]+)( \\((optional|ci)\\))?: (.+)$")
      set(group ${CMAKE_MATCH_1})
      set_property(GLOBAL APPEND PROPERTY QUORVEX_GROUPS ${group})
      set_property(GLOBAL PROPERTY QUORVEX_GROUP_${group}_KIND "${CMAKE_MATCH_3}")
      set_property(GLOBAL PROPERTY QUORVEX_GROUP_${group}_WHAT "${CMAKE_MATCH_4}")
    elseif(group AND line MATCHES
           "^[ \t]+(program|file|package|runtime|m32)[ \t]+([^ \t]+)[ \t]+([^ \t(]+|\\([^)]+\\))[ \t]*$")
      set_property(GLOBAL APPEND PROPERTY QUORVEX_GROUP_${group}_NEEDS
        "${CMAKE_MATCH_1}|${CMAKE_MATCH_2}|${CMAKE_MATCH_3}")
    else()
      message(FATAL_ERROR " ${QUORVEX_NEEDS_LIST}: neither a group nor a need of one: '${line}'")
    endif()
  endforeach()
endfunction()
quorvex_read_needs()

# quorvex_look_for(<how> <need> <found>): sets <found> to TRUE when the need is here.
function(quorvex_look_for how need found)
  set(${found} FALSE PARENT_SCOPE)
  if(how STREQUAL "program")
    # Only where the tests, which run it by name, find it too.
    string(MAKE_C_IDENTIFIER "QUORVEX_PROGRAM_${need}" program)
    find_program(${program} ${need} NO_CMAKE_SYSTEM_PATH)
    if(${program})
      set(${found} TRUE PARENT_SCOPE)
    endif()
  elseif(how STREQUAL "file")
    cmake_path(ABSOLUTE_PATH need BASE_DIRECTORY ${quorvex_tree})
    if(EXISTS "${need}")
      set(${found} TRUE PARENT_SCOPE)
    endif()
  elseif(how STREQUAL "package")
    # Without a compiler, which the build group then names, CMake cannot look for one.
    if(QUORVEX_NO_COMPILER)
      return()
    endif()
    find_package(${need} QUIET)
    if(${need}_FOUND)
      set(${found} TRUE PARENT_SCOPE)
    endif()
  elseif(how STREQUAL "m32")
    # The compiler's own, for the 32-bit build of the tests.
    if(QUORVEX_NO_COMPILER)
      return()
    endif()
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -m32 -print-file-name=${need}
      OUTPUT_VARIABLE library OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(IS_ABSOLUTE "${library}" AND EXISTS "${library}")
      set(${found} TRUE PARENT_SCOPE)
    endif()
  elseif(how STREQUAL "runtime")
    # The compiler when it is clang, or the clang++ on PATH; the runtime's
    # name differs between clang's two layouts of its libraries.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
      set(clang ${CMAKE_CXX_COMPILER})
    else()
      find_program(QUORVEX_PROGRAM_clang__ clang++ NO_CMAKE_SYSTEM_PATH)
      set(clang ${QUORVEX_PROGRAM_clang__})
    endif()
    if(NOT clang)
      return()
    endif()
    foreach(name ${need}-${CMAKE_SYSTEM_PROCESSOR}.a ${need}.a)
      execute_process(COMMAND ${clang} -print-file-name=${name}
        OUTPUT_VARIABLE runtime OUTPUT_STRIP_TRAILING_WHITESPACE)
      if(IS_ABSOLUTE "${runtime}")
        set(${found} TRUE PARENT_SCOPE)
        return()
      endif()
    endforeach()
  endif()
endfunction()

# quorvex_check_group(<group>): looks for every need of the group, once a
# configure, and keeps what is missing in the group's MISSING property, each
# need with its package, and the Debian packages alone in PACKAGES.
function(quorvex_check_group group)
  get_property(known GLOBAL PROPERTY QUORVEX_GROUP_${group}_WHAT SET)
  if(NOT known)
    message(FATAL_ERROR " ${QUORVEX_NEEDS_LIST} has no group '${group}'")
  endif()
  get_property(checked GLOBAL PROPERTY QUORVEX_GROUP_${group}_MISSING SET)
  if(checked)
    return()
  endif()
  get_property(needs GLOBAL PROPERTY QUORVEX_GROUP_${group}_NEEDS)
  set(missing)
  set(packages)
  foreach(entry IN LISTS needs)
    string(REPLACE "|" ";" entry "${entry}")
    list(GET entry 0 how)
    list(GET entry 1 need)
    list(GET entry 2 package)
    quorvex_look_for(${how} ${need} found)
    if(found)
      continue()
    endif()
    if(package MATCHES "^\\(")
      list(APPEND missing "${need} ${package}")
    else()
      list(APPEND missing "${need} (${package})")
      list(APPEND packages ${package})
    endif()
  endforeach()
  set_property(GLOBAL PROPERTY QUORVEX_GROUP_${group}_MISSING "${missing}")
  set_property(GLOBAL PROPERTY QUORVEX_GROUP_${group}_PACKAGES "${packages}")
endfunction()

# quorvex_judge_group(<group> <verdict>): checks the group and sets <verdict>
# to "found", "skipped" (on purpose, or optional) or "stops"; a group that
# stops, or is skipped only for being optional, is named in the message.
function(quorvex_judge_group group verdict)
  quorvex_check_group(${group})
  get_property(missing GLOBAL PROPERTY QUORVEX_GROUP_${group}_MISSING)
  get_property(kind GLOBAL PROPERTY QUORVEX_GROUP_${group}_KIND)
  string(REPLACE " " ";" skipped "${QUORVEX_SKIP}")
  if(NOT missing)
    set(${verdict} found PARENT_SCOPE)
    return()
  elseif(NOT QUORVEX_REQUIRE_ALL AND group IN_LIST skipped)
    set(${verdict} skipped PARENT_SCOPE)
    return()
  elseif(NOT QUORVEX_REQUIRE_ALL AND kind STREQUAL "optional")
    set(${verdict} skipped PARENT_SCOPE)
  else()
    set(${verdict} stops PARENT_SCOPE)
    set(stops TRUE)
  endif()
  # Named once, however often the group is judged.
  get_property(named GLOBAL PROPERTY QUORVEX_GROUPS_NAMED)
  if(NOT group IN_LIST named)
    set_property(GLOBAL APPEND PROPERTY QUORVEX_GROUPS_NAMED ${group})
    if(stops)
      set_property(GLOBAL APPEND PROPERTY QUORVEX_GROUPS_STOPPING ${group})
    endif()
  endif()
endfunction()

# quorvex_test_group(<group>): sets QUORVEX_TEST_<group> to TRUE when every
# need of the group is here (find_package's targets are then the caller's to
# use), and to FALSE when it is skipped or stops the configure.
function(quorvex_test_group group)
  if(ARGN)
    message(FATAL_ERROR "quorvex_test_group(${group}): its needs are listed in ${QUORVEX_NEEDS_LIST}")
  endif()
  quorvex_judge_group(${group} verdict)
  set(QUORVEX_TEST_${group} FALSE PARENT_SCOPE)
  if(verdict STREQUAL "found")
    set(QUORVEX_TEST_${group} TRUE PARENT_SCOPE)
  elseif(verdict STREQUAL "skipped")
    get_property(what GLOBAL PROPERTY QUORVEX_GROUP_${group}_WHAT)
    get_property(missing GLOBAL PROPERTY QUORVEX_GROUP_${group}_MISSING)
    # The needs alone, without their packages.
    list(TRANSFORM missing REPLACE " .*" "")
    list(JOIN missing ", " tools)
    set(line "skipped: ${what} (${tools} not found)")
    message(NOTICE "${line}")
    # Named by the line itself, so that ctest's list of tests that did not run says it.
    add_test(NAME "${line}" COMMAND ${CMAKE_COMMAND} -E echo "${line}")
    set_tests_properties("${line}" PROPERTIES SKIP_REGULAR_EXPRESSION "^skipped: " LABELS ${group})
  endif()
endfunction()

# The Debian packages of every group named, each once, in the list's order.
function(quorvex_missing_packages packages)
  get_property(named GLOBAL PROPERTY QUORVEX_GROUPS_NAMED)
  set(all)
  foreach(group IN LISTS named)
    get_property(some GLOBAL PROPERTY QUORVEX_GROUP_${group}_PACKAGES)
    list(APPEND all ${some})
  endforeach()
  list(REMOVE_DUPLICATES all)
  set(${packages} "${all}" PARENT_SCOPE)
endfunction()

# quorvex_tell_missing([STOP] [SKIPPED]): when a group stops the configure,
# or with SKIPPED when any group is named at all, tells every group named,
# each with what it misses, then the one apt-get line for all their packages
# and the way out. With STOP, a group that stops the configure stops it here.
function(quorvex_tell_missing)
  cmake_parse_arguments(PARSE_ARGV 0 arg "STOP;SKIPPED" "" "")
  get_property(stopping GLOBAL PROPERTY QUORVEX_GROUPS_STOPPING)
  get_property(named GLOBAL PROPERTY QUORVEX_GROUPS_NAMED)
  if(NOT stopping AND NOT (arg_SKIPPED AND named))
    return()
  endif()
  # Every line starts with a blank, which keeps CMake from wrapping it.
  if(NOT arg_STOP)
    set(text " Missing here, of what the tests need:\n")
  elseif(stopping)
    set(text " What these tests need was not found:\n")
  else()
    set(text " These tests are skipped, for want of what they need:\n")
  endif()
  foreach(group IN LISTS named)
    get_property(what GLOBAL PROPERTY QUORVEX_GROUP_${group}_WHAT)
    get_property(missing GLOBAL PROPERTY QUORVEX_GROUP_${group}_MISSING)
    list(JOIN missing ", " tools)
    if(group IN_LIST stopping)
      string(APPEND text "   '${group}' (${what}): ${tools}\n")
    else()
      string(APPEND text "   '${group}' (${what}; skipped without them): ${tools}\n")
    endif()
  endforeach()
  quorvex_missing_packages(packages)
  if(packages)
    list(JOIN packages " " packages)
    string(APPEND text " On Debian one line installs them all, and make deps runs it:\n"
                       "   sudo apt-get install ${packages}\n")
  endif()
  if(QUORVEX_REQUIRE_ALL)
    string(APPEND text " QUORVEX_REQUIRE_ALL lets no group be skipped.")
  elseif(stopping)
    list(JOIN stopping " " groups)
    string(APPEND text " Or skip them on purpose: make test SKIP=\"${groups}\" "
                       "(cmake -DQUORVEX_SKIP=\"${groups}\")")
    if(BUILD_TESTING)
      string(APPEND text ", or build no tests (-DBUILD_TESTING=OFF)")
    endif()
    string(APPEND text ".")
  endif()
  if(stopping AND arg_STOP)
    message(FATAL_ERROR "${text}")
  endif()
  message(NOTICE "${text}")
endfunction()
