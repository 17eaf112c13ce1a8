# SPDX-License-Identifier: MIT
# The command-line tests run the real podcasts-cli.
if(TARGET podcasts-cli)
  target_compile_definitions(${target} PRIVATE PODCASTS_CLI="$<TARGET_FILE:podcasts-cli>")
  add_dependencies(${target} podcasts-cli)
endif()
