# Puts the page together: the page's scripts, one job a file, the bundled
# stages and the icon go into the page, which emcc then fills with the program.
#   cmake -DTEMPLATE=page.html -DSCRIPTS="view.js;...;run.js" -DSTAGES=dir -DICON=quorvex.svg -DOUT=shell.html -P page.cmake
file(READ "${TEMPLATE}" page)
# The scripts share one scope, in the order given: the page's jobs first, the run that uses them last.
set(script "(() => {\n'use strict';\n\n")
foreach(path ${SCRIPTS})
  file(READ "${path}" part)
  string(APPEND script "${part}\n")
endforeach()
string(APPEND script "})();\n")
# The icon as a data: URL, every byte escaped, so that the page fetches nothing.
file(READ "${ICON}" icon HEX)
string(REGEX REPLACE "(..)" "%\\1" icon "${icon}")
string(REPLACE "/*PAGE_ICON*/" "data:image/svg+xml,${icon}" page "${page}")
file(GLOB stage_files "${STAGES}/stage_*.txt")
list(SORT stage_files)
set(bundled "const BUNDLED_STAGES = {\n")
foreach(path ${stage_files})
  get_filename_component(name "${path}" NAME)
  file(READ "${path}" bytes HEX)
  string(APPEND bundled "  \"${name}\": \"${bytes}\",\n")
endforeach()
string(APPEND bundled "};\n")
string(REPLACE "/*PAGE_SCRIPT*/" "${bundled}${script}" page "${page}")
file(WRITE "${OUT}" "${page}")
