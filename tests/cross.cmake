# The tests of a cross build for another Linux machine (cmake/<triplet>.cmake),
# its programs run under qemu (CMAKE_CROSSCOMPILING_EMULATOR):
#   - the unit tests of every folder, one test program each;
#   - the table of the sample board and of generated boards, byte for byte
#     the host build's (QUILMET_HOST_BUILD), with the same screen and exit code.
# The end-to-end programs start the binary under test themselves, which a
# foreign binary cannot be without the emulator; the table comparison runs
# that binary under it instead.
if(NOT CMAKE_CROSSCOMPILING_EMULATOR)
  message(FATAL_ERROR "The tests of a cross build need its emulator (qemu-user; tools/install-deps.sh installs it)")
endif()
set(QUILMET_HOST_BUILD "" CACHE PATH
  "A native build of the same tree, whose tables the cross-built binary must write alike")

foreach(folder console export convert dbase config)
  quilmet_unit_test_program(${folder} win)
  if(${folder}_tests_made)
    add_test(NAME cross_${folder}_unit COMMAND ${folder}_tests)
    set_tests_properties(cross_${folder}_unit PROPERTIES TIMEOUT 600)
  endif()
endforeach()

if(NOT QUILMET_HOST_BUILD)
  message(STATUS "No QUILMET_HOST_BUILD: the table comparison with the host build is left out")
  return()
endif()

# quilmet-emulated runs the cross-built quilmet as a native program.
list(JOIN CMAKE_CROSSCOMPILING_EMULATOR "' '" emulator_words)
set(quilmet_emulated ${CMAKE_CURRENT_BINARY_DIR}/quilmet-emulated)
file(GENERATE OUTPUT ${quilmet_emulated}
  CONTENT "#!/bin/sh\nexec '${emulator_words}' '$<TARGET_FILE:quilmet>' \"$@\"\n"
  FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

add_test(NAME cross_same_table
  COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/dbase/same_table_test.sh
    ${quilmet_emulated} ${QUILMET_HOST_BUILD}/quilmet ${QUILMET_HOST_BUILD}/tools/make_users
    ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_BINARY_DIR}/same_table ${CMAKE_SYSTEM_PROCESSOR})
set_tests_properties(cross_same_table PROPERTIES TIMEOUT 600)
