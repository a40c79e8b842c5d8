# The layers of src/ keep to their own, by one of two rules:
# - RULE=cores: the cores do not know the run: no source of quilmet_cores,
#   nor any header it includes (followed through src/), includes a header
#   of export/ or of the three named steps that live beside the cores.
#     cmake -DRULE=cores -DSOURCE_ROOT=<tree> -DSOURCES=<cores' sources, ;-separated> -P check_layering.cmake
# - RULE=platform: the platform layer knows nothing above it: no file of
#   src/console/ includes a header of another folder of src/.
#     cmake -DRULE=platform -DSOURCE_ROOT=<tree> -P check_layering.cmake
cmake_minimum_required(VERSION 3.20)
set(run_headers export/ config/read_configuration.h convert/conversion_steps.h dbase/output_table.h)

# The quoted includes of `file` (relative to SOURCE_ROOT) into `out`.
function(quoted_includes file out)
  file(STRINGS ${SOURCE_ROOT}/${file} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
  set(included "")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\".*" "\\1" name "${line}")
    list(APPEND included "${name}")
  endforeach()
  set(${out} "${included}" PARENT_SCOPE)
endfunction()

set(failures "")

if(RULE STREQUAL "cores")
  set(pending ${SOURCES})
  set(seen "")
  while(pending)
    list(POP_FRONT pending file)
    if(file IN_LIST seen)
      continue()
    endif()
    list(APPEND seen ${file})
    quoted_includes(${file} includes)
    foreach(included IN LISTS includes)
      foreach(forbidden IN LISTS run_headers)
        string(FIND "${included}" "${forbidden}" at)
        if(at EQUAL 0)
          list(APPEND failures "core ${file} includes ${included}")
        endif()
      endforeach()
      if(EXISTS ${SOURCE_ROOT}/src/${included})
        list(APPEND pending src/${included})
      endif()
    endforeach()
  endwhile()
  list(LENGTH seen files)
  set(summary "${files} files of the cores, none includes the run")
elseif(RULE STREQUAL "platform")
  # Every folder of src/ but console/ is a layer above it.
  file(GLOB layers LIST_DIRECTORIES true RELATIVE ${SOURCE_ROOT}/src ${SOURCE_ROOT}/src/*)
  file(GLOB platform RELATIVE ${SOURCE_ROOT} ${SOURCE_ROOT}/src/console/*)
  foreach(file IN LISTS platform)
    quoted_includes(${file} includes)
    foreach(included IN LISTS includes)
      string(REGEX MATCH "^[^/]+" folder "${included}")
      if(NOT folder STREQUAL "console" AND folder IN_LIST layers
         AND IS_DIRECTORY ${SOURCE_ROOT}/src/${folder})
        list(APPEND failures "platform ${file} includes ${included}")
      endif()
    endforeach()
  endforeach()
  list(LENGTH platform files)
  set(summary "${files} files of the platform layer, none includes another layer")
else()
    message(FATAL_ERROR "RULE must be cores or platform")
endif()

if(failures)
  list(JOIN failures "\n  " text)
  message(FATAL_ERROR "A layer reaches above itself:\n  ${text}")
endif()
message(STATUS "check_layering: ${summary}")
