# SPDX-License-Identifier: MIT
# The shell's tests drive the frame and the view directly and start the built
# program for the two-instance cases.
target_link_libraries(${target} PRIVATE podcasts_app Qt6::Test)
target_compile_definitions(${target} PRIVATE PODCASTS_GUI="$<TARGET_FILE:podcasts>")
add_dependencies(${target} podcasts)
# The reference tests run podcasts-cli for its manual page and completions.
add_dependencies(${target} podcasts-cli)
target_compile_definitions(${target} PRIVATE PODCASTS_CLI="$<TARGET_FILE:podcasts-cli>")
