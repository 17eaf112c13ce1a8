# SPDX-License-Identifier: MIT
# cmake -DPROGRAM=... -DARGUMENTS=a|b -DOUTPUT=... [-DDEVICE_ROOT=...] -P RunToFile.cmake
# Runs the program and writes what it prints to OUTPUT; the build step fails
# when the program does, and no half-written file is left behind.
string(REPLACE "|" ";" arguments "${ARGUMENTS}")
if(DEVICE_ROOT)
  set(ENV{PODCASTS_DEVICE_ROOT} "${DEVICE_ROOT}")
endif()
unset(ENV{PODCASTS_TRACE})
# A sanitizer build's leak report at exit is no failure of this step.
set(ENV{ASAN_OPTIONS} "detect_leaks=0")
get_filename_component(folder "${OUTPUT}" DIRECTORY)
file(MAKE_DIRECTORY "${folder}")
execute_process(COMMAND "${PROGRAM}" ${arguments}
  OUTPUT_FILE "${OUTPUT}.part"
  ERROR_VARIABLE errors
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  file(REMOVE "${OUTPUT}.part")
  message(FATAL_ERROR "${PROGRAM} ${arguments} failed (${result}): ${errors}")
endif()
file(RENAME "${OUTPUT}.part" "${OUTPUT}")
