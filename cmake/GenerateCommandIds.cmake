# SPDX-License-Identifier: MIT
# Writes CommandIds.h from the numbered menus and the table of shared commands
# beside them: one constant per command name and one per menu name. A command
# item without a name, a name given to two numbers, two names for one number
# in one menu, or a shared command's number under another name fails the build,
# so the menus, the table and the code cannot drift apart.
# Run as: cmake -DMENUS_DIR=resources/menus -DOUTPUT=CommandIds.h -P GenerateCommandIds.cmake
cmake_minimum_required(VERSION 3.25)

set(names "")
set(menu_names "")

# Records that name means number; a name that already means another number fails.
macro(note_command origin name number)
  if(NOT "${name}" MATCHES "^ID_[A-Z0-9_]+$")
    message(FATAL_ERROR "${origin}: command ${number} needs a name ID_...: '${name}'")
  endif()
  if(NOT "${number}" MATCHES "^[0-9]+$")
    message(FATAL_ERROR "${origin}: command ${name} needs a number: '${number}'")
  endif()
  if(DEFINED number_of_${name})
    if(NOT number_of_${name} STREQUAL "${number}")
      message(FATAL_ERROR "${origin}: ${name} is ${number} here and ${number_of_${name}} elsewhere")
    endif()
  else()
    set(number_of_${name} "${number}")
    list(APPEND names ${name})
  endif()
endmacro()

# The shared commands: every screen knows them, or they reach a screen from
# outside its menus. Their numbers mean them and nothing else.
file(STRINGS "${MENUS_DIR}/commands.tsv" rows)
foreach(row IN LISTS rows)
  if(row MATCHES "^#" OR row STREQUAL "")
    continue()
  endif()
  if(NOT row MATCHES "^([0-9]+)\t([A-Z0-9_]+)$")
    message(FATAL_ERROR "commands.tsv: a row needs number<TAB>name: ${row}")
  endif()
  set(number "${CMAKE_MATCH_1}")
  set(name "${CMAKE_MATCH_2}")
  if(DEFINED shared_${number})
    message(FATAL_ERROR "commands.tsv: ${number} is both ${shared_${number}} and ${name}")
  endif()
  set(shared_${number} "${name}")
  note_command("commands.tsv" "${name}" "${number}")
endforeach()

file(GLOB menus "${MENUS_DIR}/*.json")
list(SORT menus COMPARE NATURAL)
foreach(menu IN LISTS menus)
  get_filename_component(base "${menu}" NAME_WE)
  if(NOT base MATCHES "^[0-9]+$")
    message(FATAL_ERROR "${menu}: a menu file is named by its number")
  endif()
  file(READ "${menu}" json)
  string(JSON menu_name ERROR_VARIABLE no_name GET "${json}" name)
  if(no_name OR NOT menu_name MATCHES "^[A-Z][A-Za-z0-9]*$")
    message(FATAL_ERROR "${menu}: the menu needs a \"name\"")
  endif()
  if(menu_name IN_LIST menu_names)
    message(FATAL_ERROR "${menu}: menu name ${menu_name} appears twice")
  endif()
  list(APPEND menu_names ${menu_name})
  set(menu_number_of_${menu_name} ${base})
  # Each menu starts with no names of its own: a number may mean another
  # screen's own command in another menu.
  foreach(number IN LISTS numbers_in_menu)
    unset(in_menu_${number})
  endforeach()
  set(numbers_in_menu "")
  # Walk the items without recursion: a work list of JSON paths (";" is the
  # list separator, so the path parts are joined with ":").
  set(pending "items")
  while(pending)
    list(POP_FRONT pending path)
    string(REPLACE ":" ";" parts "${path}")
    string(JSON count LENGTH "${json}" ${parts})
    if(count EQUAL 0)
      continue()
    endif()
    math(EXPR last "${count} - 1")
    foreach(i RANGE ${last})
      string(JSON kind ERROR_VARIABLE no_items TYPE "${json}" ${parts} ${i} items)
      if(NOT no_items)
        list(APPEND pending "${path}:${i}:items")
        continue()
      endif()
      string(JSON number ERROR_VARIABLE no_command GET "${json}" ${parts} ${i} command)
      if(no_command)
        continue() # a separator
      endif()
      string(JSON name ERROR_VARIABLE no_name GET "${json}" ${parts} ${i} id)
      if(no_name)
        message(FATAL_ERROR "${base}.json: command ${number} has no \"id\"")
      endif()
      if(DEFINED in_menu_${number} AND NOT in_menu_${number} STREQUAL name)
        message(FATAL_ERROR "${base}.json: ${number} is both ${in_menu_${number}} and ${name}")
      endif()
      if(DEFINED shared_${number} AND NOT shared_${number} STREQUAL name)
        message(FATAL_ERROR "${base}.json: ${number} is the shared ${shared_${number}}, not ${name}")
      endif()
      set(in_menu_${number} "${name}")
      list(APPEND numbers_in_menu ${number})
      note_command("${base}.json" "${name}" "${number}")
    endforeach()
  endwhile()
endforeach()

set(commands "")
foreach(name IN LISTS names)
  string(APPEND commands "inline constexpr int ${name} = ${number_of_${name}};\n")
endforeach()
set(menu_body "")
foreach(name IN LISTS menu_names)
  string(APPEND menu_body "inline constexpr int ${name} = ${menu_number_of_${name}};\n")
endforeach()

include(${CMAKE_CURRENT_LIST_DIR}/WriteGeneratedHeader.cmake)
write_generated_header("${OUTPUT}" "resources/menus" "namespace platform::CommandId {

${commands}
} // namespace platform::CommandId

namespace platform::MenuId {

${menu_body}
} // namespace platform::MenuId
")
