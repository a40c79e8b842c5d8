# The release zip of the Windows build, as `cpack -G ZIP` makes it: its
# name, and exactly the program, the blank table, the sample configuration,
# the README with the documents of doc/ it links to and (where the tree has
# one) the LICENSE, in one folder; the blank table and the configuration as
# they are in the tree.
#   cmake -DBUILD=<Windows build> -DSOURCE=<tree> -DVERSION=<project version> -DWORK=<scratch>
#         -P windows_release_check.cmake
file(REMOVE_RECURSE ${WORK})
execute_process(COMMAND ${CMAKE_CPACK_COMMAND} -G ZIP -B ${WORK}
  WORKING_DIRECTORY ${BUILD} RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cpack failed:\n${output}")
endif()
file(GLOB zips RELATIVE ${WORK} ${WORK}/*.zip)
if(NOT zips STREQUAL "quilmet-${VERSION}-win64.zip")
  message(FATAL_ERROR "cpack made ${zips}, not quilmet-${VERSION}-win64.zip")
endif()

file(MAKE_DIRECTORY ${WORK}/unpacked)
execute_process(COMMAND ${CMAKE_COMMAND} -E tar xf ${WORK}/${zips}
  WORKING_DIRECTORY ${WORK}/unpacked RESULT_VARIABLE status)
file(GLOB_RECURSE names RELATIVE ${WORK}/unpacked ${WORK}/unpacked/*)
list(SORT names)
set(expected QUILMET.CFG README.md UL_BLANK.DBF quilmet.exe)
file(GLOB documents RELATIVE ${SOURCE} ${SOURCE}/doc/*.md)
list(APPEND expected ${documents})
if(EXISTS ${SOURCE}/LICENSE)
  list(APPEND expected LICENSE)
endif()
list(SORT expected)
if(NOT status EQUAL 0 OR NOT names STREQUAL expected)
  message(FATAL_ERROR "the zip holds [${names}], not [${expected}]")
endif()
foreach(pair "UL_BLANK.DBF|data/UL_BLANK.DBF" "QUILMET.CFG|examples/QUILMET.CFG")
  string(REPLACE "|" ";" pair "${pair}")
  list(GET pair 0 packed)
  list(GET pair 1 original)
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${WORK}/unpacked/${packed} ${SOURCE}/${original}
    RESULT_VARIABLE differs)
  if(differs)
    message(FATAL_ERROR "${packed} in the zip is not ${original}")
  endif()
endforeach()
file(REMOVE_RECURSE ${WORK})
message(STATUS "${zips}: ${names}")
