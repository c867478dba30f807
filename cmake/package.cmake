# The Debian package, made by CPack: the installed tree less the LICENSE,
# plus the copyright file and the changelog that Debian asks for.
set(QUORVEX_MAINTAINER "The QUORVEX authors <quorvex@example.org>"
  CACHE STRING "Maintainer named in the package")
set(quorvex_debian_dir ${PROJECT_BINARY_DIR}/debian)
set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
  ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_SOURCE_DIR}/CHANGELOG.md)

# The licence in Debian's machine-readable form, its text taken from LICENSE:
# every line indented by a space, an empty one written as " .".
function(quorvex_debian_copyright from to)
  file(READ ${from} licence)
  string(REGEX MATCH "Copyright \\(c\\) ([^\n]+)" holder "${licence}")
  set(holder ${CMAKE_MATCH_1})
  string(FIND "${licence}" "Permission" start)
  string(SUBSTRING "${licence}" ${start} -1 licence)
  string(STRIP "${licence}" licence)
  string(REPLACE "\n\n" "\n.\n" licence "${licence}")
  string(REPLACE "\n" "\n " licence "${licence}")
  file(WRITE ${to}
"Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: QUORVEX
Upstream-Contact: ${QUORVEX_MAINTAINER}

Files: *
Copyright: ${holder}
License: Expat
 ${licence}
")
endfunction()

# CHANGELOG.md in Debian's form: each "## VERSION - YYYY-MM-DD" section an
# entry, its lines indented under the heading, its "- " items Debian's "* ".
function(quorvex_debian_changelog from to)
  file(READ ${from} text)
  set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
  set(days Sun Mon Tue Wed Thu Fri Sat)
  # Sakamoto's reckoning of the weekday, a number a month.
  set(month_offsets 0 3 2 5 0 3 5 1 4 6 2 4)
  set(entries "")
  string(REGEX MATCHALL "\n## [^\n]*" headings "${text}")
  foreach(heading ${headings})
    if(NOT heading MATCHES "^\n## ([^ ]+) - ([0-9]+)-0*([0-9]+)-0*([0-9]+)$")
      message(FATAL_ERROR "${from}: a release heading is \"## VERSION - YYYY-MM-DD\"")
    endif()
    set(version ${CMAKE_MATCH_1})
    set(year ${CMAKE_MATCH_2})
    set(month ${CMAKE_MATCH_3})
    set(day ${CMAKE_MATCH_4})
    string(FIND "${text}" "${heading}" at)
    string(LENGTH "${heading}" length)
    math(EXPR at "${at} + ${length}")
    string(SUBSTRING "${text}" ${at} -1 body)
    string(FIND "${body}" "\n## " next)
    string(SUBSTRING "${body}" 0 ${next} body)
    string(STRIP "${body}" body)
    string(REGEX REPLACE "\n([^\n])" "\n  \\1" body "\n${body}")
    string(REPLACE "\n  - " "\n  * " body "${body}")
    math(EXPR month_index "${month} - 1")
    list(GET months ${month_index} month_name)
    list(GET month_offsets ${month_index} offset)
    set(y ${year})
    if(month LESS 3)
      math(EXPR y "${y} - 1")
    endif()
    math(EXPR weekday "(${y} + ${y} / 4 - ${y} / 100 + ${y} / 400 + ${offset} + ${day}) % 7")
    list(GET days ${weekday} day_name)
    string(APPEND entries "quorvex (${version}) unstable; urgency=medium\n${body}\n\n"
      " -- ${QUORVEX_MAINTAINER}  ${day_name}, ${day} ${month_name} ${year} 00:00:00 +0000\n\n")
  endforeach()
  string(STRIP "${entries}" entries)
  file(WRITE ${to} "${entries}\n")
endfunction()

quorvex_debian_copyright(${PROJECT_SOURCE_DIR}/LICENSE ${quorvex_debian_dir}/copyright)
# The package is the game's own, so its changelog is the game's changelog.
quorvex_debian_changelog(${PROJECT_SOURCE_DIR}/CHANGELOG.md ${quorvex_debian_dir}/changelog)
quorvex_gzip(${quorvex_debian_dir}/changelog ${quorvex_debian_dir}/changelog.gz)
add_custom_target(quorvex_debian ALL DEPENDS ${quorvex_debian_dir}/changelog.gz)
install(FILES ${quorvex_debian_dir}/copyright ${quorvex_debian_dir}/changelog.gz
  DESTINATION ${QUORVEX_INSTALL_DOCDIR} COMPONENT debian EXCLUDE_FROM_ALL)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quorvex)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The QUORVEX authors")
set(CPACK_PACKAGE_CONTACT ${QUORVEX_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY ${PROJECT_DESCRIPTION})
set(CPACK_PACKAGE_DESCRIPTION
"QUORVEX is a real-time maze shooter for the text terminal. You steer a
ship through a maze while the aliens close in, and shoot them along the way
the ship is moving. Every thirtieth point gives an extra life; clear a stage
and the next comes up with one alien more.

Nine stages come with the game, and a stage is a plain text file, so it is
easy to draw your own. The game needs a terminal of 80 columns, and
quorvex-play starts it on the bundled stages or on a folder of your own.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_CMAKE_PROJECTS
  ${PROJECT_BINARY_DIR} quorvex Unspecified /
  ${PROJECT_BINARY_DIR} quorvex debian /)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${QUORVEX_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
include(CPack)
