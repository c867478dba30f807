# One library's layer as the build holds it. SOURCE, a file of the library,
# compiled with the library's own include folders and defines, builds as it
# is and behind an include of each header of ALONG, from its own layer or one
# it links; behind an include of each header of AGAINST, from a layer it may
# not reach, it fails, and for want of that header. Headers are named from
# the top of the tree, TREE (src/term/tty.h), and included as a file of their
# layer would include them ("term/tty.h"). Lists are joined by "|".
#
#   cmake -DCOMPILER=c++ -DSTANDARD=-std=c++20 -DINCLUDES=... -DDEFINES=...
#         -DTREE=... -DSOURCE=... -DALONG=... -DAGAINST=... -DSCRATCH=folder
#         -P layers_test.cmake

foreach(list INCLUDES DEFINES ALONG AGAINST)
  string(REPLACE "|" ";" ${list} "${${list}}")
endforeach()
set(flags ${STANDARD} -fsyntax-only)
foreach(folder IN LISTS INCLUDES)
  list(APPEND flags -I${folder})
endforeach()
foreach(define IN LISTS DEFINES)
  list(APPEND flags -D${define})
endforeach()
file(REMOVE_RECURSE ${SCRATCH})
file(MAKE_DIRECTORY ${SCRATCH})

set(faults 0)
# fault(<what>): one case that went wrong; the run fails at the end.
macro(fault what)
  message(NOTICE "FAIL: ${what}")
  math(EXPR faults "${faults} + 1")
endmacro()

set(units 0)
# compile(<header>): SOURCE behind an include of header (none for ""), in a
# file of its own; whether it built in built, the compiler's words in said.
function(compile header)
  math(EXPR units "${units} + 1")
  set(units ${units} PARENT_SCOPE)
  set(unit ${SCRATCH}/unit_${units}.cpp)
  set(text "")
  if(header)
    set(text "#include \"${header}\"\n")
  endif()
  file(WRITE ${unit} "${text}#include \"${SOURCE}\"\n")
  execute_process(COMMAND ${COMPILER} ${flags} ${unit}
                  RESULT_VARIABLE result OUTPUT_VARIABLE said ERROR_VARIABLE said)
  if(result EQUAL 0)
    set(built TRUE PARENT_SCOPE)
  else()
    set(built FALSE PARENT_SCOPE)
  endif()
  set(said "${said}" PARENT_SCOPE)
endfunction()

# included(<path> <name>): "term/tty.h" for src/term/tty.h, in name; a path
# that names no file of the tree is a fault of the test's own.
function(included path name)
  if(NOT EXISTS ${TREE}/${path})
    message(FATAL_ERROR "${path} is no file of the tree: the test names a header that is gone")
  endif()
  string(REGEX MATCH "^[^/]+/(.+)$" include ${path})
  set(${name} ${CMAKE_MATCH_1} PARENT_SCOPE)
endfunction()

file(RELATIVE_PATH source ${TREE} ${SOURCE})
compile("")
if(NOT built)
  fault("${source} does not build as it is:\n${said}")
endif()
foreach(path IN LISTS ALONG)
  included(${path} include)
  compile(${include})
  if(built)
    message(STATUS "builds: ${source} with #include \"${include}\"")
  else()
    fault("${source} with #include \"${include}\", along the grain, does not build:\n${said}")
  endif()
endforeach()
foreach(path IN LISTS AGAINST)
  included(${path} include)
  compile(${include})
  string(FIND "${said}" "${include}: No such file" gcc)
  string(FIND "${said}" "'${include}' file not found" clang)
  if(built)
    fault("${source} with #include \"${include}\", against the grain, builds")
  elseif(gcc EQUAL -1 AND clang EQUAL -1)
    fault("${source} with #include \"${include}\" fails, but not for want of that header:\n${said}")
  else()
    message(STATUS "fails: ${source} with #include \"${include}\"")
  endif()
endforeach()
if(faults GREATER 0)
  message(FATAL_ERROR "${faults} of the cases above went wrong")
endif()
