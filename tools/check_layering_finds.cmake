# Checks that check_layering.cmake refuses a tree that breaks either rule,
# naming the file, and takes the same tree mended (see tools/CMakeLists.txt).
# Expects CHECK (the script) and WORK_DIR to be defined.
function(place path text)
  file(WRITE "${WORK_DIR}/${path}" "${text}")
endfunction()

function(expect_check rule sources expected_rc expected_text)
  execute_process(COMMAND ${CMAKE_COMMAND} -DRULE=${rule} -DSOURCE_ROOT=${WORK_DIR}
                          "-DSOURCES=${sources}" -P ${CHECK}
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if((expected_rc EQUAL 0) AND NOT (rc EQUAL 0))
    message(FATAL_ERROR "a tree that keeps the rules was refused: ${err}")
  endif()
  if(NOT (expected_rc EQUAL 0) AND (rc EQUAL 0))
    message(FATAL_ERROR "a tree that breaks a rule was taken; expected: ${expected_text}")
  endif()
  string(FIND "${out}${err}" "${expected_text}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "expected \"${expected_text}\" in: ${out}${err}")
  endif()
endfunction()

# A tree of three layers: the platform, a core above it, the run above both.
file(REMOVE_RECURSE "${WORK_DIR}")
place(src/console/file_io.h "#pragma once\n#include <cstdint>\n")
place(src/console/reader_posix.cpp "#include \"console/file_io.h\"\n")
place(src/convert/record.h "#pragma once\n#include \"console/file_io.h\"\n")
place(src/convert/record.cpp "#include \"convert/record.h\"\n")
place(src/export/run.h "#pragma once\n#include \"convert/record.h\"\n")
set(cores "src/console/reader_posix.cpp;src/convert/record.cpp")
expect_check(platform "" 0 "none includes another layer")
expect_check(cores "${cores}" 0 "none includes the run")

# The platform layer including a record of the layer above, directly or in
# a header of its own.
place(src/console/reader_posix.cpp "#include \"console/file_io.h\"\n#include \"convert/record.h\"\n")
expect_check(platform "" 1 "platform src/console/reader_posix.cpp includes convert/record.h")
place(src/console/reader_posix.cpp "#include \"console/file_io.h\"\n")
place(src/console/reader.h "#pragma once\n  #  include \"export/run.h\"\n")
expect_check(platform "" 1 "platform src/console/reader.h includes export/run.h")
file(REMOVE "${WORK_DIR}/src/console/reader.h")

# A core reaching into the run through a header it includes.
place(src/convert/record.h "#pragma once\n#include \"export/run.h\"\n")
expect_check(cores "${cores}" 1 "core src/convert/record.h includes export/run.h")
