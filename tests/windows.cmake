# The tests of the Windows build, cross-built with MinGW-w64 and run under
# Wine in a fresh prefix of this build tree:
#   - the portable unit tests and the Windows file layer's own;
#   - the end-to-end tests of the text form: the POSIX build's test programs
#     (QUILMET_HOST_BUILD) run against quilmet.exe instead of their own
#     binary, without the cases that need POSIX (modes, owners, links,
#     FIFOs, signals, tmpfs, other users);
#   - the table of the sample board and of 100,000 users, byte for byte the
#     POSIX build's;
#   - the console on a pseudo-terminal (tmux): screen, colours, Esc, Ctrl-C.
set(QUILMET_HOST_BUILD "" CACHE PATH
  "A POSIX build of the same tree, whose end-to-end tests run against quilmet.exe")
if(NOT QUILMET_WINE)
  message(FATAL_ERROR "The Windows tests need Wine (tools/install-deps.sh installs it)")
endif()
find_program(QUILMET_WINESERVER NAMES wineserver PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH REQUIRED)
find_program(QUILMET_TMUX tmux NO_CMAKE_FIND_ROOT_PATH REQUIRED)

# Every test here runs in this prefix, made afresh by the wine_prefix fixture.
set(wine_prefix ${CMAKE_CURRENT_BINARY_DIR}/wine-prefix)
set(wine_environment
  WINEPREFIX=${wine_prefix} WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml=)
add_test(NAME wine_prefix_start
  COMMAND ${PROJECT_SOURCE_DIR}/tools/wine-prefix.sh start ${wine_prefix} ${QUILMET_WINE} ${QUILMET_WINESERVER})
add_test(NAME wine_prefix_stop
  COMMAND ${PROJECT_SOURCE_DIR}/tools/wine-prefix.sh stop ${wine_prefix} ${QUILMET_WINE} ${QUILMET_WINESERVER})
set_tests_properties(wine_prefix_start PROPERTIES FIXTURES_SETUP wine TIMEOUT 120)
set_tests_properties(wine_prefix_stop PROPERTIES FIXTURES_CLEANUP wine TIMEOUT 60)

function(quilmet_wine_test name)
  set_tests_properties(${name} PROPERTIES
    FIXTURES_REQUIRED wine ENVIRONMENT "${wine_environment}" ${ARGN})
endfunction()

# quilmet.exe as a POSIX program: what the POSIX build's tests and the
# console test start.
file(GENERATE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/quilmet-wine
  CONTENT "#!/bin/sh
# quilmet.exe under Wine, in the test prefix of this build.
export WINEPREFIX='${wine_prefix}' WINEDEBUG=-all WINEDLLOVERRIDES='mscoree,mshtml='
exec '${QUILMET_WINE}' '$<TARGET_FILE:quilmet>' \"$@\"
"
  FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(quilmet_wine ${CMAKE_CURRENT_BINARY_DIR}/quilmet-wine)

# The unit tests: every folder's tests but the end-to-end ones, which need
# the POSIX process runner, and the POSIX layer's own.
foreach(folder console export convert dbase config)
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*_test.cpp)
  list(FILTER sources EXCLUDE REGEX "(_run_test|/run_sequence_test|_posix_test)\\.cpp$")
  if(sources)
    add_executable(${folder}_tests ${sources})
    target_link_libraries(${folder}_tests PRIVATE quilmet_core quilmet_test_support GTest::gtest_main)
    add_test(NAME windows_${folder}_unit COMMAND ${folder}_tests)
    quilmet_wine_test(windows_${folder}_unit TIMEOUT 300)
  endif()
endforeach()

if(NOT QUILMET_HOST_BUILD)
  message(STATUS "No QUILMET_HOST_BUILD: the end-to-end tests of quilmet.exe are left out")
  return()
endif()

# The POSIX build's end-to-end tests, each program with the cases that
# Windows shares; left out: file modes and owners, symbolic links, signals
# and FIFOs, a tmpfs, runs as another user, and a directory opened as the
# configuration (POSIX opens it; Windows refuses it as DOS did).
set(host_end_to_end
  "export_tests|RunSequence.*-RunSequence.ReadOnlyUserFileIsRefused:RunSequence.AbortBySignal"
  "config_tests|ConfigRunTest.*-ConfigRunTest.UnreadableConfigurationEndsWithoutCrash:ConfigRunTest.ConfigurationWithoutReadPermissionIsAnAccessError"
  "dbase_tests|OutputRunTest.*-OutputRunTest.ExistingTableIsReplacedWhereItLies:OutputRunTest.ReplacedTableKeepsItsOwnerAndNoSetIdBits:OutputRunTest.AbortWhileWritingKeepsThePreviousTable:OutputRunTest.FullDiskKeepsThePreviousTable:OutputRunTest.RefusalsOfTheFileSystemToAnOrdinaryUser")
foreach(entry IN LISTS host_end_to_end)
  string(REPLACE "|" ";" parts "${entry}")
  list(GET parts 0 program)
  list(GET parts 1 filter)
  add_test(NAME windows_${program}_end_to_end
    COMMAND ${QUILMET_HOST_BUILD}/tests/${program} --gtest_filter=${filter})
  quilmet_wine_test(windows_${program}_end_to_end TIMEOUT 600)
  set_property(TEST windows_${program}_end_to_end APPEND PROPERTY
    ENVIRONMENT QUILMET_TEST_BINARY=${quilmet_wine})
endforeach()

add_test(NAME windows_same_table
  COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/dbase/same_table_test.sh
    ${quilmet_wine} ${QUILMET_HOST_BUILD}/quilmet ${QUILMET_HOST_BUILD}/tools/make_users
    ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_BINARY_DIR}/same_table)
quilmet_wine_test(windows_same_table TIMEOUT 300)

add_test(NAME windows_console
  COMMAND /usr/bin/python3 ${CMAKE_CURRENT_SOURCE_DIR}/console/wine_console_test.py
    ${quilmet_wine} ${PROJECT_SOURCE_DIR} ${QUILMET_TMUX})
quilmet_wine_test(windows_console TIMEOUT 300)
