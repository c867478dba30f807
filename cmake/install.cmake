# Installed as Debian lays out its games: the game and its launcher in
# games/, the bundled stages under share/games/quorvex, the manual in
# section 6, the desktop entry and its icon, and the licence and README with
# the docs.
include(GNUInstallDirs)
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(QUORVEX_INSTALL_GAMESDIR games CACHE STRING "Where the game and its launcher go")
set(QUORVEX_INSTALL_STAGESDIR ${CMAKE_INSTALL_DATAROOTDIR}/games/quorvex/stages
  CACHE STRING "Where the bundled stages go")
# Named here, not through CMAKE_INSTALL_DOCDIR, which a parent project may have fixed to its own name.
set(QUORVEX_INSTALL_DOCDIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/quorvex)

# The launcher finds the stages from where it is itself.
cmake_path(ABSOLUTE_PATH QUORVEX_INSTALL_GAMESDIR BASE_DIRECTORY ${CMAKE_INSTALL_PREFIX}
  OUTPUT_VARIABLE quorvex_games_path)
cmake_path(ABSOLUTE_PATH QUORVEX_INSTALL_STAGESDIR BASE_DIRECTORY ${CMAKE_INSTALL_PREFIX}
  OUTPUT_VARIABLE quorvex_stages_path)
file(RELATIVE_PATH QUORVEX_STAGES_FROM_GAMES ${quorvex_games_path} ${quorvex_stages_path})
add_subdirectory(${PROJECT_SOURCE_DIR}/tools/play ${PROJECT_BINARY_DIR}/tools/play)

# Compressed as Debian wants it: at most, and without a name or time stamp.
function(quorvex_gzip from to)
  cmake_path(GET to PARENT_PATH folder)
  file(MAKE_DIRECTORY ${folder})
  add_custom_command(OUTPUT ${to} COMMAND gzip -9n -c ${from} > ${to} DEPENDS ${from})
endfunction()

# Every page of the manual, a line each; the version is filled in.
set(QUORVEX_MAN_PAGES
  man/quorvex.6
  man/quorvex-check.6
  man/quorvex-play.6)
set(quorvex_manual)
foreach(page ${QUORVEX_MAN_PAGES})
  configure_file(${PROJECT_SOURCE_DIR}/${page} ${PROJECT_BINARY_DIR}/${page} @ONLY)
  quorvex_gzip(${PROJECT_BINARY_DIR}/${page} ${PROJECT_BINARY_DIR}/${page}.gz)
  list(APPEND quorvex_manual ${PROJECT_BINARY_DIR}/${page}.gz)
endforeach()
add_custom_target(quorvex_manual ALL DEPENDS ${quorvex_manual})

install(TARGETS quorvex quorvex-check quorvex-play-installed RUNTIME DESTINATION ${QUORVEX_INSTALL_GAMESDIR})
# Stripped as Debian strips its programs (dh_strip): a strip (--strip, and
# CPack's CPACK_STRIP_FILES) also takes out the .comment and .note sections,
# which only name the tools that built them.
install(CODE "
  if(CMAKE_INSTALL_DO_STRIP)
    set(games \"${QUORVEX_INSTALL_GAMESDIR}\")
    cmake_path(ABSOLUTE_PATH games BASE_DIRECTORY \"\${CMAKE_INSTALL_PREFIX}\")
    foreach(program $<TARGET_FILE_NAME:quorvex> $<TARGET_FILE_NAME:quorvex-check>
                    $<TARGET_FILE_NAME:quorvex-play-installed>)
      execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment --remove-section=.note
                              \"\$ENV{DESTDIR}\${games}/\${program}\" RESULT_VARIABLE failed)
      if(failed)
        message(FATAL_ERROR \"\${program}: its .comment and .note sections could not be stripped\")
      endif()
    endforeach()
  endif()")
install(DIRECTORY ${PROJECT_SOURCE_DIR}/stages/ DESTINATION ${QUORVEX_INSTALL_STAGESDIR})
install(FILES ${quorvex_manual} DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
install(FILES ${PROJECT_SOURCE_DIR}/tools/play/quorvex.desktop
  DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/applications)
# The icon in the hicolor theme, where the entry's Icon=quorvex finds it: the
# drawing, and each PNG that icons/render.sh draws from it, NxN.png in NxN/apps.
set(quorvex_icon_dir ${CMAKE_INSTALL_DATAROOTDIR}/icons/hicolor)
install(FILES ${PROJECT_SOURCE_DIR}/icons/quorvex.svg DESTINATION ${quorvex_icon_dir}/scalable/apps)
file(GLOB quorvex_icon_sizes CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/icons/*x*.png)
foreach(png ${quorvex_icon_sizes})
  cmake_path(GET png STEM size)
  install(FILES ${png} DESTINATION ${quorvex_icon_dir}/${size}/apps RENAME quorvex.png)
endforeach()
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${QUORVEX_INSTALL_DOCDIR})
# A Debian package carries the licence in its copyright file instead.
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${QUORVEX_INSTALL_DOCDIR} COMPONENT licence)

# The .deb is configured only when asked for (`make package` and the test
# builds do), and packages are the business of the project that builds this one in.
option(QUORVEX_PACKAGE "Configure the Debian package (cpack -G DEB)" OFF)
if(QUORVEX_PACKAGE AND PROJECT_SOURCE_DIR STREQUAL CMAKE_SOURCE_DIR)
  include(${CMAKE_CURRENT_LIST_DIR}/package.cmake)
endif()
