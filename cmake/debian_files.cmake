# Debian's copyright file and changelog, written from the LICENSE and
# CHANGELOG.md when the build is configured. Both name QUORVEX_MAINTAINER.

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
    # Only a release is an entry: a section such as "## Unreleased" is passed over.
    if(NOT heading MATCHES "^\n## ([^ ]+) - ([0-9]+)-0*([0-9]+)-0*([0-9]+)$")
      continue()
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
  if(NOT entries)
    message(FATAL_ERROR " ${from}: no release to package (a heading \"## VERSION - YYYY-MM-DD\")")
  endif()
  string(STRIP "${entries}" entries)
  file(WRITE ${to} "${entries}\n")
endfunction()
