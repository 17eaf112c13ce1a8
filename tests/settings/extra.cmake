# SPDX-License-Identifier: MIT
# The command-line tests run podcasts-cli as a real process.
if(TARGET podcasts-cli)
  add_dependencies(${target} podcasts-cli)
  target_compile_definitions(${target} PRIVATE PODCASTS_CLI="$<TARGET_FILE:podcasts-cli>")
endif()
