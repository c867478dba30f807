# The unit tests of the stage reader, the game and the checker in a 32-bit
# build, where long is 32 bits as on wasm32 and Debian's i386 and armhf: this
# tree built again with -m32 in a build of its own, GoogleTest with it from
# its sources (libgtest-dev ships them), and each test program run whole.
# Only the plain build has it; the build it makes has none of its own.
if(QUORVEX_GTEST_SOURCES OR QUORVEX_SANITIZE OR QUORVEX_FUZZ)
  return()
endif()

# Its needs, in cmake/needs.txt: the compiler's 32-bit C++ library and
# GoogleTest's sources.
quorvex_test_group(32bit)
if(NOT QUORVEX_TEST_32bit)
  return()
endif()
set(quorvex_gtest_sources /usr/src/googletest)

include(ExternalProject)
set(bits32 ${CMAKE_CURRENT_BINARY_DIR}/32bit)
set(programs32 quorvex_game_tests check/quorvex_check_tests check/quorvex_alloc_tests)
set(targets32)
foreach(program IN LISTS programs32)
  get_filename_component(target ${program} NAME)
  list(APPEND targets32 ${target})
endforeach()
ExternalProject_Add(quorvex_32bit
  SOURCE_DIR ${PROJECT_SOURCE_DIR}
  BINARY_DIR ${bits32}
  CMAKE_ARGS -DCMAKE_CXX_COMPILER=${CMAKE_CXX_COMPILER} -DCMAKE_CXX_FLAGS=-m32
             -DCMAKE_BUILD_TYPE=${CMAKE_BUILD_TYPE} -DQUORVEX_WERROR=${QUORVEX_WERROR}
             -DBUILD_TESTING=ON -DQUORVEX_GTEST_SOURCES=${quorvex_gtest_sources}
             # Only the unit tests are built there: no other group's tools matter.
             "-DQUORVEX_SKIP=tmux screen web web_firefox web_webkit lint icon deb" -DQUORVEX_REQUIRE_ALL=OFF
  BUILD_COMMAND ${CMAKE_COMMAND} --build ${bits32} --target ${targets32}
  INSTALL_COMMAND ""
  BUILD_ALWAYS ON)
foreach(program IN LISTS programs32)
  get_filename_component(target ${program} NAME)
  add_test(NAME 32bit_${target} COMMAND ${bits32}/tests/${program})
  set_tests_properties(32bit_${target} PROPERTIES TIMEOUT 600 LABELS 32bit)
endforeach()
