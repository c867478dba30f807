# The fuzz targets: clang with its libFuzzer runtime, or the fuzz group is
# skipped (or the configure stops; cmake/test_groups.cmake). Every library
# then gets the fuzzer's coverage, so the targets link the shipped code.
quorvex_test_group(fuzz)
if(QUORVEX_TEST_fuzz AND NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  message(FATAL_ERROR " ${CMAKE_CXX_COMPILER_ID} cannot build the fuzz targets: configure them with "
                      "-DCMAKE_CXX_COMPILER=clang++ (make fuzz does)")
endif()

# The fuzz tests are run even where no other test is built.
enable_testing()
if(QUORVEX_TEST_fuzz)
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all
                      -fno-omit-frame-pointer)
  # The game and the tools of this build link as well, with the sanitizers they were built with.
  add_link_options(-fsanitize=address,undefined)
endif()
