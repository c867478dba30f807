# The Debian package, made by CPack: the installed tree less the LICENSE,
# plus the copyright file and the changelog that Debian asks for.
set(QUORVEX_MAINTAINER "The QUORVEX authors <quorvex@example.org>"
  CACHE STRING "Maintainer named in the package")
set(quorvex_debian_dir ${PROJECT_BINARY_DIR}/debian)
set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
  ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_SOURCE_DIR}/CHANGELOG.md)

include(${CMAKE_CURRENT_LIST_DIR}/debian_files.cmake)
quorvex_debian_copyright(${PROJECT_SOURCE_DIR}/LICENSE ${quorvex_debian_dir}/copyright)
# The package is the game's own, so its changelog is the game's changelog.
quorvex_debian_changelog(${PROJECT_SOURCE_DIR}/CHANGELOG.md ${quorvex_debian_dir}/changelog)
quorvex_gzip(${quorvex_debian_dir}/changelog ${quorvex_debian_dir}/changelog.gz)
add_custom_target(quorvex_debian ALL DEPENDS ${quorvex_debian_dir}/changelog.gz)
install(FILES ${quorvex_debian_dir}/copyright ${quorvex_debian_dir}/changelog.gz
  DESTINATION ${QUORVEX_INSTALL_DOCDIR} COMPONENT debian EXCLUDE_FROM_ALL)
# What lintian tells of the package on purpose, each with why.
install(FILES ${CMAKE_CURRENT_LIST_DIR}/quorvex.lintian-overrides
  DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides RENAME quorvex
  COMPONENT debian EXCLUDE_FROM_ALL)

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
