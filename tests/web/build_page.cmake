# Builds the page with emscripten in BUILD, configuring it the first time.
#   cmake -DSOURCE=... -DBUILD=... -DEMCMAKE=... -DWERROR=ON|OFF -P build_page.cmake
if(NOT DEFINED ENV{NODE_PATH})
  # emcc runs on node, and needs Debian's node modules when node is not Debian's own.
  set(ENV{NODE_PATH} /usr/share/nodejs)
endif()
if(NOT EXISTS ${BUILD}/CMakeCache.txt)
  execute_process(COMMAND ${EMCMAKE} ${CMAKE_COMMAND} -S ${SOURCE} -B ${BUILD}
                          -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DQUORVEX_WERROR=${WERROR}
                  RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "the page's build could not be configured")
  endif()
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --build ${BUILD} RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "the page did not build")
endif()
