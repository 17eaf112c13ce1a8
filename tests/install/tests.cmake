# SPDX-License-Identifier: MIT
# The desktop files and the install, checked with the tools a desktop and a
# distribution check them with.
find_program(DESKTOP_FILE_VALIDATE desktop-file-validate REQUIRED)
find_program(APPSTREAMCLI appstreamcli REQUIRED)
find_program(MAN man REQUIRED)
set(install_scripts ${CMAKE_CURRENT_SOURCE_DIR}/install)

add_test(NAME Install.DesktopEntryValidates
  COMMAND ${install_scripts}/check-desktop-entry.sh ${PODCASTS_DESKTOP_DIR}/${PODCASTS_APP_ID}.desktop)
add_test(NAME Install.MetainfoValidates
  COMMAND ${APPSTREAMCLI} validate --no-net ${PODCASTS_GENERATED_DIR}/${PODCASTS_APP_ID}.metainfo.xml)
# The same with a home page and screenshots, as a published build has them.
podcasts_metainfo(${CMAKE_CURRENT_BINARY_DIR}/install/published/${PODCASTS_APP_ID}.metainfo.xml
  "https://example.org/podcasts" "https://example.org/podcasts/screenshots")
add_test(NAME Install.MetainfoWithScreenshotsValidates
  COMMAND ${APPSTREAMCLI} validate --no-net
    ${CMAKE_CURRENT_BINARY_DIR}/install/published/${PODCASTS_APP_ID}.metainfo.xml)
foreach(page podcasts podcasts-cli)
  add_test(NAME Install.ManualPageOf_${page}
    COMMAND ${install_scripts}/check-manpage.sh ${PODCASTS_GENERATED_DIR}/man/${page}.1)
endforeach()
add_test(NAME Install.IntoATemporaryFolderWithDestdir
  COMMAND ${install_scripts}/check-install.sh ${PROJECT_BINARY_DIR} ${CMAKE_INSTALL_PREFIX}
    ${PODCASTS_APP_ID} ${PROJECT_VERSION})
set_tests_properties(Install.IntoATemporaryFolderWithDestdir PROPERTIES TIMEOUT 120)
