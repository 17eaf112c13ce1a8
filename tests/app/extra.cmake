# SPDX-License-Identifier: MIT
# The shell's tests drive the frame and the view directly and start the built
# program for the two-instance cases.
target_link_libraries(${target} PRIVATE podcasts_app Qt6::Test)
target_compile_definitions(${target} PRIVATE PODCASTS_GUI="$<TARGET_FILE:podcasts>")
add_dependencies(${target} podcasts)
# The command-line tests run podcasts-cli as a real process.
target_compile_definitions(${target} PRIVATE PODCASTS_CLI="$<TARGET_FILE:podcasts-cli>")
add_dependencies(${target} podcasts-cli)
# A day of a script's use: podcasts-cli driven by a shell script against
# feeds served from a folder on 127.0.0.1.
if(NOT TARGET serve_folder)
  add_executable(serve_folder ${CMAKE_CURRENT_SOURCE_DIR}/app/ServeFolder.cpp)
  target_link_libraries(serve_folder PRIVATE PkgConfig::CPP_HTTPLIB)
  find_package(Threads REQUIRED)
  target_link_libraries(serve_folder PRIVATE Threads::Threads)
  add_test(NAME App.ADayOfUseInOneScript
    COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/app/day-of-use.sh $<TARGET_FILE:podcasts-cli>
      $<TARGET_FILE:serve_folder>)
  set_tests_properties(App.ADayOfUseInOneScript PROPERTIES TIMEOUT 120)
  add_dependencies(${target} serve_folder)
endif()
