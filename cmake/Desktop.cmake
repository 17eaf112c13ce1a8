# SPDX-License-Identifier: MIT
# What makes the programs an installed desktop program: the install rules of
# the two programs, the desktop entry, the icon in its sizes, the AppStream
# metainfo, the manual pages and the shell completions. The pages and the
# completions of podcasts-cli are written by podcasts-cli itself from its
# command table, so they list every command it has.
include(GNUInstallDirs)

set(PODCASTS_HOMEPAGE_URL "" CACHE STRING
  "The project's home page, named in the metainfo (none when empty)")
set(PODCASTS_SCREENSHOT_URL "" CACHE STRING
  "Where docs/screenshots is published; the metainfo lists the screenshots only when it is set")

find_program(RSVG_CONVERT rsvg-convert REQUIRED)
find_program(GZIP gzip REQUIRED)

set(PODCASTS_DESKTOP_DIR ${PROJECT_SOURCE_DIR}/resources/desktop)
set(PODCASTS_GENERATED_DIR ${PROJECT_BINARY_DIR}/desktop)
set(PODCASTS_ICON_SIZES 16 22 24 32 48 64 128 256 512)
set(PODCASTS_SCREENSHOTS
  "main-portrait.png|The main view with its four buttons"
  "main-landscape.png|The main view turned to landscape"
  "properties.png|The properties of a channel"
  "about.png|About the program")

# The metainfo for these addresses; empty ones leave their elements out.
function(podcasts_metainfo output homepage screenshots)
  set(PODCASTS_METAINFO_URLS "")
  if(homepage)
    set(PODCASTS_METAINFO_URLS "  <url type=\"homepage\">${homepage}</url>\n")
  endif()
  set(PODCASTS_METAINFO_SCREENSHOTS "")
  if(screenshots)
    string(APPEND PODCASTS_METAINFO_SCREENSHOTS "  <screenshots>\n")
    set(type " type=\"default\"")
    foreach(shot IN LISTS PODCASTS_SCREENSHOTS)
      string(REPLACE "|" ";" parts "${shot}")
      list(GET parts 0 file)
      list(GET parts 1 caption)
      string(APPEND PODCASTS_METAINFO_SCREENSHOTS
        "    <screenshot${type}>\n      <caption>${caption}</caption>\n"
        "      <image>${screenshots}/${file}</image>\n    </screenshot>\n")
      set(type "")
    endforeach()
    string(APPEND PODCASTS_METAINFO_SCREENSHOTS "  </screenshots>\n")
  endif()
  configure_file(${PODCASTS_DESKTOP_DIR}/${PODCASTS_APP_ID}.metainfo.xml.in ${output} @ONLY)
endfunction()

podcasts_metainfo(${PODCASTS_GENERATED_DIR}/${PODCASTS_APP_ID}.metainfo.xml
  "${PODCASTS_HOMEPAGE_URL}" "${PODCASTS_SCREENSHOT_URL}")

# The icon, drawn once as SVG and rendered for the sizes desktops look up.
set(icon_svg ${PODCASTS_DESKTOP_DIR}/${PODCASTS_APP_ID}.svg)
set(icon_pngs)
foreach(size IN LISTS PODCASTS_ICON_SIZES)
  set(png ${PODCASTS_GENERATED_DIR}/icons/${size}x${size}/${PODCASTS_APP_ID}.png)
  add_custom_command(OUTPUT ${png}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PODCASTS_GENERATED_DIR}/icons/${size}x${size}
    COMMAND ${RSVG_CONVERT} --width ${size} --height ${size} --keep-aspect-ratio --output ${png} ${icon_svg}
    DEPENDS ${icon_svg}
    COMMENT "Rendering the ${size}x${size} icon"
    VERBATIM)
  list(APPEND icon_pngs ${png})
  install(FILES ${png} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()

# podcasts-cli writes its page and completions; it runs on a device folder of
# the build's own, so that a command can never touch the user's.
set(run_cli ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:podcasts-cli>
  -DDEVICE_ROOT=${PODCASTS_GENERATED_DIR}/device)
set(cli_page_template ${PODCASTS_GENERATED_DIR}/man/podcasts-cli.1.in)
configure_file(${PROJECT_SOURCE_DIR}/resources/man/podcasts-cli.1.in ${cli_page_template} @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/resources/man/podcasts.1.in ${PODCASTS_GENERATED_DIR}/man/podcasts.1 @ONLY)
add_custom_command(OUTPUT ${PODCASTS_GENERATED_DIR}/man/podcasts-cli.1
  COMMAND ${run_cli} "-DARGUMENTS=--manpage|${cli_page_template}"
    -DOUTPUT=${PODCASTS_GENERATED_DIR}/man/podcasts-cli.1 -P ${PROJECT_SOURCE_DIR}/cmake/RunToFile.cmake
  DEPENDS podcasts-cli ${cli_page_template} ${PROJECT_SOURCE_DIR}/cmake/RunToFile.cmake
  COMMENT "Writing the manual page of podcasts-cli"
  VERBATIM)
add_custom_command(OUTPUT ${PODCASTS_GENERATED_DIR}/completion/podcasts-cli
  COMMAND ${run_cli} "-DARGUMENTS=--completion|bash"
    -DOUTPUT=${PODCASTS_GENERATED_DIR}/completion/podcasts-cli -P ${PROJECT_SOURCE_DIR}/cmake/RunToFile.cmake
  DEPENDS podcasts-cli ${PROJECT_SOURCE_DIR}/cmake/RunToFile.cmake
  COMMENT "Writing the bash completion of podcasts-cli"
  VERBATIM)
add_custom_command(OUTPUT ${PODCASTS_GENERATED_DIR}/completion/_podcasts-cli
  COMMAND ${run_cli} "-DARGUMENTS=--completion|zsh"
    -DOUTPUT=${PODCASTS_GENERATED_DIR}/completion/_podcasts-cli -P ${PROJECT_SOURCE_DIR}/cmake/RunToFile.cmake
  DEPENDS podcasts-cli ${PROJECT_SOURCE_DIR}/cmake/RunToFile.cmake
  COMMENT "Writing the zsh completion of podcasts-cli"
  VERBATIM)

# Manual pages are installed compressed, as man-db and Debian expect them.
set(man_pages)
foreach(page podcasts podcasts-cli)
  set(source ${PODCASTS_GENERATED_DIR}/man/${page}.1)
  add_custom_command(OUTPUT ${source}.gz
    COMMAND ${GZIP} -9 --no-name --force --keep ${source}
    DEPENDS ${source}
    VERBATIM)
  list(APPEND man_pages ${source}.gz)
endforeach()

add_custom_target(podcasts_desktop_files ALL
  DEPENDS ${icon_pngs} ${man_pages}
    ${PODCASTS_GENERATED_DIR}/completion/podcasts-cli ${PODCASTS_GENERATED_DIR}/completion/_podcasts-cli)

install(TARGETS podcasts podcasts-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PODCASTS_DESKTOP_DIR}/${PODCASTS_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${PODCASTS_GENERATED_DIR}/${PODCASTS_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${icon_svg} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES ${man_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${PODCASTS_GENERATED_DIR}/completion/podcasts-cli
  DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
# Debian's zsh looks in vendor-completions for what packages install, in
# site-functions below /usr/local for the rest.
if(CMAKE_INSTALL_PREFIX STREQUAL "/usr")
  set(zsh_dir ${CMAKE_INSTALL_DATADIR}/zsh/vendor-completions)
else()
  set(zsh_dir ${CMAKE_INSTALL_DATADIR}/zsh/site-functions)
endif()
install(FILES ${PODCASTS_GENERATED_DIR}/completion/_podcasts-cli DESTINATION ${zsh_dir})
install(FILES ${PROJECT_SOURCE_DIR}/resources/debian/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
