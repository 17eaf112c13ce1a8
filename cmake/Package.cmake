# SPDX-License-Identifier: MIT
# The Debian package: cpack -G DEB in a Release build (scripts/package.sh).
# Its dependencies on shared libraries come from dpkg-shlibdeps; the rest are
# what the programs open at run time.
set(PODCASTS_PACKAGE_CONTACT "The Podcasts developers <podcasts@localhost>" CACHE STRING
  "The package's maintainer, name and e-mail address")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME podcasts)
set(CPACK_PACKAGE_VENDOR "The Podcasts developers")
set(CPACK_PACKAGE_CONTACT "${PODCASTS_PACKAGE_CONTACT}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "podcast client in one phone-sized window")
# Lines of the long description stay within 80 columns.
set(CPACK_PACKAGE_DESCRIPTION "\
Subscribe to podcast channels (RSS 0.9x/2.0, RSS 1.0, Atom) by their
address or from an OPML file, bring them up to date over HTTP(S), browse
and download the episodes, and play them in the desktop's media player.
Links from the web browser (feed:, podcast:, itpc:, pcast:) open the
subscription screen.
.
The podcasts-cli command works on the same subscriptions from the command
line.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The screens are drawn in DejaVu Sans; media and the playlist open through xdg-open.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-dejavu-core")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils, qt6-wayland")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# The changelog a Debian package carries, with the contact above.
configure_file(${PROJECT_SOURCE_DIR}/resources/debian/changelog.in ${PODCASTS_GENERATED_DIR}/changelog @ONLY)
add_custom_command(OUTPUT ${PODCASTS_GENERATED_DIR}/changelog.gz
  COMMAND ${GZIP} -9 --no-name --force --keep ${PODCASTS_GENERATED_DIR}/changelog
  DEPENDS ${PODCASTS_GENERATED_DIR}/changelog
  VERBATIM)
add_custom_target(podcasts_changelog ALL DEPENDS ${PODCASTS_GENERATED_DIR}/changelog.gz)
install(FILES ${PODCASTS_GENERATED_DIR}/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})

include(CPack)
