# SPDX-License-Identifier: MIT
# Runs the command-number generator on MENUS_DIR and prints what it said and,
# when it wrote one, the header, for the test's expected text to match.
# Run as: cmake -DGENERATOR=... -DMENUS_DIR=... -DOUTPUT=... -P check-command-ids.cmake
file(REMOVE "${OUTPUT}")
execute_process(COMMAND ${CMAKE_COMMAND} -DMENUS_DIR=${MENUS_DIR} -DOUTPUT=${OUTPUT} -P ${GENERATOR}
  RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
message("${out}${err}")
if(result EQUAL 0 AND EXISTS "${OUTPUT}")
  file(READ "${OUTPUT}" header)
  message("${header}")
endif()
