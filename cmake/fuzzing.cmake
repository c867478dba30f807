# The fuzz targets: clang with its libFuzzer runtime, or the fuzz group is
# skipped (or the configure stops; cmake/test_groups.cmake). Every library
# then gets the fuzzer's coverage, so the targets link the shipped code.
set(quorvex_fuzz_what "the fuzzing of the stage reader, the stage checker and the console")
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  # The runtime's name differs between clang's two layouts of its libraries.
  foreach(name libclang_rt.fuzzer-${CMAKE_SYSTEM_PROCESSOR}.a libclang_rt.fuzzer.a)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${name}
      OUTPUT_VARIABLE quorvex_fuzzer_runtime OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(IS_ABSOLUTE "${quorvex_fuzzer_runtime}")
      break()
    endif()
  endforeach()
  if(NOT IS_ABSOLUTE "${quorvex_fuzzer_runtime}")
    # Where clang looks for it, to name in the message.
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} --print-runtime-dir
      OUTPUT_VARIABLE runtimes OUTPUT_STRIP_TRAILING_WHITESPACE)
    set(quorvex_fuzzer_runtime ${runtimes}/libclang_rt.fuzzer-${CMAKE_SYSTEM_PROCESSOR}.a)
  endif()
  quorvex_test_group(fuzz WHAT "${quorvex_fuzz_what}" FILES ${quorvex_fuzzer_runtime})
else()
  quorvex_test_group(fuzz WHAT "${quorvex_fuzz_what}" PROGRAMS clang++)
  if(QUORVEX_TEST_fuzz)
    message(FATAL_ERROR " ${CMAKE_CXX_COMPILER_ID} cannot build the fuzz targets: configure them with "
                        "-DCMAKE_CXX_COMPILER=clang++ (make fuzz does)")
  endif()
endif()

# The fuzz tests are run even where no other test is built.
enable_testing()
if(QUORVEX_TEST_fuzz)
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all
                      -fno-omit-frame-pointer)
  # The game and the tools of this build link as well, with the sanitizers they were built with.
  add_link_options(-fsanitize=address,undefined)
endif()
