# Debian's changelog written from a CHANGELOG.md: each release an entry,
# newest first, with Debian's items and its date's weekday; a section that is
# not a release, such as "## Unreleased", is passed over, and a CHANGELOG.md
# with no release at all cannot be packaged.
#
#   cmake -DSOURCE=<source folder> -DWORK=<scratch folder> -DCASE=releases|none -P changelog_test.cmake
include(${SOURCE}/cmake/debian_files.cmake)
set(QUORVEX_MAINTAINER "A Maintainer <a@example.org>")
file(REMOVE_RECURSE ${WORK})

if(CASE STREQUAL "none")
  file(WRITE ${WORK}/CHANGELOG.md "# Changelog\n\n## Unreleased\n\n- Not out yet.\n")
  # Stops here with its message.
  quorvex_debian_changelog(${WORK}/CHANGELOG.md ${WORK}/changelog)
  message(FATAL_ERROR "a CHANGELOG.md without a release was packaged")
endif()

file(WRITE ${WORK}/CHANGELOG.md "# Changelog

Every release, newest first.

## Unreleased

- Not out yet.

## 1.1.0 - 2027-01-05

- Two.

## Notes on the next release

- Neither.

## 1.0.0 - 2024-03-01

The first.

- One,
  on two lines.
")
quorvex_debian_changelog(${WORK}/CHANGELOG.md ${WORK}/changelog)
file(READ ${WORK}/changelog got)
set(expected "quorvex (1.1.0) unstable; urgency=medium

  * Two.

 -- A Maintainer <a@example.org>  Tue, 5 Jan 2027 00:00:00 +0000

quorvex (1.0.0) unstable; urgency=medium

  The first.

  * One,
    on two lines.

 -- A Maintainer <a@example.org>  Fri, 1 Mar 2024 00:00:00 +0000
")
if(NOT got STREQUAL expected)
  message(FATAL_ERROR "the changelog is\n${got}\nnot\n${expected}")
endif()
file(REMOVE_RECURSE ${WORK})
