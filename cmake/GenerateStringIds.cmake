# SPDX-License-Identifier: MIT
# Writes StringIds.h from the string table: one constant per row, named by the
# row's name column. A row without a name, a repeated id or a repeated name
# fails the build, so the constants and the table cannot drift apart.
# Run as: cmake -DINPUT=strings.tsv -DOUTPUT=StringIds.h -P GenerateStringIds.cmake
cmake_minimum_required(VERSION 3.25)
# Only ids and names matter here; semicolons and backslashes in the texts would
# confuse CMake's lists, so they go before the split into rows.
file(READ "${INPUT}" table)
string(REPLACE ";" "" table "${table}")
string(REPLACE "\\" "" table "${table}")
string(REPLACE "\r" "" table "${table}")
string(REPLACE "\n" ";" rows "${table}")
set(body "")
set(seen_ids "")
set(seen_names "")
foreach(row IN LISTS rows)
  if(row MATCHES "^#" OR row STREQUAL "")
    continue()
  endif()
  if(NOT row MATCHES "^([0-9]+)\t([A-Za-z][A-Za-z0-9_]*)\t")
    message(FATAL_ERROR "${INPUT}: a row needs id<TAB>name<TAB>text: ${row}")
  endif()
  set(id "${CMAKE_MATCH_1}")
  set(name "${CMAKE_MATCH_2}")
  if(id IN_LIST seen_ids)
    message(FATAL_ERROR "${INPUT}: id ${id} appears twice")
  endif()
  if(name IN_LIST seen_names)
    message(FATAL_ERROR "${INPUT}: name ${name} appears twice")
  endif()
  list(APPEND seen_ids "${id}")
  list(APPEND seen_names "${name}")
  string(APPEND body "inline constexpr int ${name} = ${id};\n")
endforeach()
include(${CMAKE_CURRENT_LIST_DIR}/WriteGeneratedHeader.cmake)
write_generated_header("${OUTPUT}" "resources/strings.tsv" "namespace platform::StringId {

${body}
} // namespace platform::StringId
")
