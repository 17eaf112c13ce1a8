# SPDX-License-Identifier: MIT
# Screen tests send keys and pointer events through QTest.
target_link_libraries(${target} PRIVATE Qt6::Test)

# The first-paint check once more in a zoomed window, as on a desktop: one
# logical pixel is several device pixels there.
add_test(NAME Zoomed.ScreensPaintTheirWholeAreaAtZoom2 COMMAND ${target} --gtest_filter=*FirstPaint*)
set_tests_properties(Zoomed.ScreensPaintTheirWholeAreaAtZoom2
  PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QT_SCALE_FACTOR=2")

# The window's tests of what podcasts-cli changes meanwhile run it as a real process.
target_compile_definitions(${target} PRIVATE PODCASTS_CLI="$<TARGET_FILE:podcasts-cli>")
add_dependencies(${target} podcasts-cli)
