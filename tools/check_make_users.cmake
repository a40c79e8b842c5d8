# Runs make_users a few ways and checks what it writes (see tools/CMakeLists.txt).
# Expects MAKE_USERS, WORK_DIR and EXAMPLE to be defined.
file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")

function(make_users out count)
  execute_process(COMMAND "${MAKE_USERS}" "${WORK_DIR}/${out}" ${count} ${ARGN}
                  RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "make_users ${out} ${count} ${ARGN} failed: ${rc}")
  endif()
endfunction()

function(expect_size out bytes)
  file(SIZE "${WORK_DIR}/${out}" size)
  if(NOT size EQUAL bytes)
    message(FATAL_ERROR "${out}: ${size} bytes, expected ${bytes}")
  endif()
endfunction()

foreach(count 0 1 37)
  make_users(users_${count}.bbs ${count} 7)
  math(EXPR bytes "${count} * 240")
  expect_size(users_${count}.bbs ${bytes})
endforeach()

# The same users as Maximus 3 keeps them: 460-byte records.
foreach(count 0 37)
  execute_process(COMMAND "${MAKE_USERS}" --maximus3 "${WORK_DIR}/m3_${count}.bbs" ${count} 7
                  RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "make_users --maximus3 ${count} failed: ${rc}")
  endif()
  math(EXPR bytes "${count} * 460")
  expect_size(m3_${count}.bbs ${bytes})
endforeach()

make_users(example.bbs 25 1)
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files "${WORK_DIR}/example.bbs" "${EXAMPLE}"
                RESULT_VARIABLE differs)
if(differs)
  message(FATAL_ERROR "make_users 25 1 no longer reproduces ${EXAMPLE}")
endif()

# Bad arguments and an unwritable path: a message and exit code 1.
foreach(args "x" "x;-3" "x;12a" "x;5;seed" "x;5;1;extra")
  list(POP_FRONT args out)
  execute_process(COMMAND "${MAKE_USERS}" "${WORK_DIR}/bad_${out}" ${args}
                  RESULT_VARIABLE rc ERROR_VARIABLE err)
  if(NOT rc EQUAL 1 OR err STREQUAL "")
    message(FATAL_ERROR "make_users ${out} ${args}: exit ${rc}, message \"${err}\"")
  endif()
endforeach()
execute_process(COMMAND "${MAKE_USERS}" "${WORK_DIR}/no/such/dir/users.bbs" 3
                RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 1 OR err STREQUAL "")
  message(FATAL_ERROR "make_users into a missing directory: exit ${rc}, message \"${err}\"")
endif()

file(REMOVE_RECURSE "${WORK_DIR}")
