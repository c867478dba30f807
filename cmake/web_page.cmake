# The page, built with emscripten in BUILD: the one way it is built, by
# `make web` and by the browser tests alike, so that make test and CI build it
# once. It is configured every time, so that a changed switch reaches it.
# With BENCH=ON (`make bench`), the pages the benchmarks play beside it are built too (bench/web).
#   cmake -DSOURCE=... -DBUILD=... -DWERROR=ON|OFF [-DBENCH=ON] [-DEMCMAKE=...] [-DJOBS=N] -P web_page.cmake
if(NOT DEFINED ENV{NODE_PATH})
  # emcc runs on node, and needs Debian's node modules when node is not Debian's own.
  set(ENV{NODE_PATH} /usr/share/nodejs)
endif()
if(NOT BENCH)
  set(BENCH OFF)
endif()
if(NOT EMCMAKE)
  find_program(EMCMAKE emcmake REQUIRED)
endif()
# One generator for the folder, whoever builds it first.
find_program(NINJA ninja)
set(generator)
if(NINJA)
  set(generator -G Ninja)
endif()
execute_process(COMMAND ${EMCMAKE} ${CMAKE_COMMAND} -S ${SOURCE} -B ${BUILD} ${generator}
                        -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DQUORVEX_WERROR=${WERROR}
                        -DQUORVEX_BENCH=${BENCH}
                RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "the page's build could not be configured")
endif()
set(parallel)
if(JOBS)
  set(parallel --parallel ${JOBS})
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --build ${BUILD} ${parallel} RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "the page did not build")
endif()
