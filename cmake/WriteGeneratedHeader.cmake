# SPDX-License-Identifier: MIT
# write_generated_header(OUTPUT SOURCE TEXT): writes a generated header made
# from SOURCE, but only when its text changes, so an edit of the source that
# leaves the constants alone (a text, a menu's wording) does not rebuild
# everything that includes it.
function(write_generated_header output source text)
  set(content "// Generated from ${source} at build time; do not edit.\n#pragma once\n\n${text}")
  if(EXISTS "${output}")
    file(READ "${output}" old)
    if(old STREQUAL content)
      return()
    endif()
  endif()
  file(WRITE "${output}" "${content}")
endfunction()
