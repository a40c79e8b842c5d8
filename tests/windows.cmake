# The tests of the Windows build, cross-built with MinGW-w64 and run under
# Wine in a fresh prefix of this build tree:
#   - the portable unit tests and the Windows file layer's own;
#   - the end-to-end tests of the text form: the POSIX build's test programs
#     (QUILMET_HOST_BUILD) run against quilmet.exe instead of their own
#     binary, without the cases that need POSIX (modes, owners, links,
#     FIFOs, signals, tmpfs, other users);
#   - the table of the sample board and of 100,000 users, byte for byte the
#     POSIX build's;
#   - the console on a pseudo-terminal (tmux): screen, colours, Esc, Ctrl-C;
#   - the release zip that `cpack -G ZIP` makes.
set(QUILMET_HOST_BUILD "" CACHE PATH
  "A POSIX build of the same tree, whose end-to-end tests run against quilmet.exe")
if(NOT QUILMET_WINE)
  message(FATAL_ERROR "The Windows tests need Wine (tools/install-deps.sh installs it)")
endif()
find_program(QUILMET_WINESERVER NAMES wineserver PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH REQUIRED)
find_program(QUILMET_TMUX tmux NO_CMAKE_FIND_ROOT_PATH REQUIRED)

# Every test here runs in this prefix, made afresh by the wine fixture.
# Wine's environment is the same as tools/wine-prefix.sh's: no debug
# output, no Mono or Gecko installer, no menu entries in the user's home,
# and file names in UTF-8 whatever the locale (in the POSIX locale Wine
# cannot spell a name beyond ASCII).
set(wine_prefix ${CMAKE_CURRENT_BINARY_DIR}/wine-prefix)
add_test(NAME wine_prefix_start
  COMMAND ${PROJECT_SOURCE_DIR}/tools/wine-prefix.sh start ${wine_prefix} ${QUILMET_WINE} ${QUILMET_WINESERVER})
add_test(NAME wine_prefix_stop
  COMMAND ${PROJECT_SOURCE_DIR}/tools/wine-prefix.sh stop ${wine_prefix} ${QUILMET_WINE} ${QUILMET_WINESERVER})
set_tests_properties(wine_prefix_start PROPERTIES FIXTURES_SETUP wine TIMEOUT 120)
set_tests_properties(wine_prefix_stop PROPERTIES FIXTURES_CLEANUP wine TIMEOUT 60)

# Runs a Windows program as a POSIX one: `wine-run PROGRAM.exe ARGUMENTS`;
# quilmet-wine is quilmet.exe so run, what the POSIX tests start.
set(wine_run ${CMAKE_CURRENT_BINARY_DIR}/wine-run)
set(quilmet_wine ${CMAKE_CURRENT_BINARY_DIR}/quilmet-wine)
set(wine_script_head "#!/bin/sh
export WINEPREFIX='${wine_prefix}' WINEDEBUG=-all LC_ALL=C.UTF-8
export WINEDLLOVERRIDES='mscoree,mshtml=;winemenubuilder.exe=d'
")
file(GENERATE OUTPUT ${wine_run}
  CONTENT "${wine_script_head}exec '${QUILMET_WINE}' \"$@\"\n"
  FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
file(GENERATE OUTPUT ${quilmet_wine}
  CONTENT "${wine_script_head}exec '${QUILMET_WINE}' '$<TARGET_FILE:quilmet>' \"$@\"\n"
  FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# The fuzz replays, in their own folder, run through the same script.
set(QUILMET_WINE_RUN ${wine_run} CACHE INTERNAL "Runs a Windows program in the tests' Wine prefix")

function(quilmet_wine_test name)
  set_tests_properties(${name} PROPERTIES FIXTURES_REQUIRED wine ${ARGN})
endfunction()

# The unit tests: every folder's tests but the end-to-end ones, which need
# the POSIX process runner, and the POSIX layer's own.
foreach(folder console export convert dbase config)
  quilmet_unit_test_program(${folder} posix)
  if(${folder}_tests_made)
    add_test(NAME windows_${folder}_unit COMMAND ${wine_run} $<TARGET_FILE:${folder}_tests>)
    quilmet_wine_test(windows_${folder}_unit TIMEOUT 300)
  endif()
endforeach()

add_test(NAME windows_release_zip
  COMMAND ${CMAKE_COMMAND} -DBUILD=${CMAKE_BINARY_DIR} -DSOURCE=${PROJECT_SOURCE_DIR} -DVERSION=${PROJECT_VERSION}
    -DWORK=${CMAKE_CURRENT_BINARY_DIR}/release_zip -P ${CMAKE_CURRENT_SOURCE_DIR}/windows_release_check.cmake)
set_tests_properties(windows_release_zip PROPERTIES TIMEOUT 300 LABELS package)

if(NOT QUILMET_HOST_BUILD)
  message(STATUS "No QUILMET_HOST_BUILD: the end-to-end tests of quilmet.exe are left out")
  return()
endif()

# The POSIX build's end-to-end tests, each program with the cases that
# Windows shares; left out: file modes and owners, symbolic and hard links,
# signals and FIFOs, a tmpfs, runs as another user, the preloaded fault
# library, a file-size limit, and devices, directories and FIFOs under the
# files' names.
set(host_end_to_end
  "export_tests|RunSequence.*:CheckTest.*:LargeExport.ArbitraryUsersGiveTheRecordedTableAndScreen:UserDbRunTest.ADatabaseIsReadOrItsBuildSaysPlainlyThatItReadsUserBbsOnly-RunSequence.FifoUserFileIsRefused:RunSequence.AbortBySignal:RunSequence.HelpNamesTheDataDirectoryOfTheInstall"
  "config_tests|ConfigRunTest.*-ConfigRunTest.ConfigurationThatIsNoTextFileIsAnAccessError:ConfigRunTest.ConfigurationThroughAFifoIsRead:ConfigRunTest.ConfigurationWithoutReadPermissionIsAnAccessError"
  "dbase_tests|OutputRunTest.*-OutputRunTest.ExistingTableIsReplacedWhereItLies:OutputRunTest.ReplacedTableKeepsItsOwnerAndNoSetIdBits:OutputRunTest.AbortWhileWritingKeepsThePreviousTable:OutputRunTest.FullDiskKeepsThePreviousTable:OutputRunTest.FileRightsOfAnOrdinaryUser:OutputRunTest.TableNeverReplacesAnInput:OutputRunTest.FailureAfterTheTableWasBegunKeepsThePreviousOne:OutputRunTest.ReadOnlyTableIsRefusedForEveryUser:OutputRunTest.OtherHardLinksKeepThePreviousTableAndAreTold:OutputRunTest.FileSizeLimitIsAFullDisk:OutputRunTest.CheckRefusesWhatTheRunRefusesOfTheTable:OutputRunTest.CheckRefusesWhatTheRunRefusesOfTheTablesDirectory:OutputRunTest.CheckForeseesTheRoomOfTheFilesBesideTheTable")
foreach(entry IN LISTS host_end_to_end)
  string(REPLACE "|" ";" parts "${entry}")
  list(GET parts 0 program)
  list(GET parts 1 filter)
  add_test(NAME windows_${program}_end_to_end
    COMMAND ${QUILMET_HOST_BUILD}/tests/${program} --gtest_filter=${filter})
  quilmet_wine_test(windows_${program}_end_to_end TIMEOUT 600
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
