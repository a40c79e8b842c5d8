# The documentation an install on Linux carries, in the forms Debian's policy
# asks of a package: the manual page compressed, the copyright file in the
# machine-readable format, and the changelog of a native package, compressed.
# All are made when configuring, again whenever their sources change;
# `gzip -n` leaves out name and time, so the same sources give the same bytes.
find_program(QUILMET_GZIP gzip REQUIRED)
set(quilmet_package_files ${CMAKE_BINARY_DIR}/package-files)
file(MAKE_DIRECTORY ${quilmet_package_files})
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
  ${PROJECT_SOURCE_DIR}/doc/quilmet.1 ${PROJECT_SOURCE_DIR}/doc/changelog ${PROJECT_SOURCE_DIR}/LICENSE)

function(quilmet_gzip source output)
  execute_process(COMMAND ${QUILMET_GZIP} -9nc ${source}
    OUTPUT_FILE ${output} RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "gzip ${source}: ${status}")
  endif()
endfunction()
set(quilmet_man_page ${quilmet_package_files}/quilmet.1.gz)
set(quilmet_changelog ${quilmet_package_files}/changelog.gz)
quilmet_gzip(${PROJECT_SOURCE_DIR}/doc/quilmet.1 ${quilmet_man_page})
quilmet_gzip(${PROJECT_SOURCE_DIR}/doc/changelog ${quilmet_changelog})

# copyright: LICENSE's copyright line and its text, each line indented by one
# blank and empty lines written as " .", under the MIT licence's Debian name.
file(STRINGS ${PROJECT_SOURCE_DIR}/LICENSE license_lines)
set(copyright_holders "")
set(license_text "")
foreach(line IN LISTS license_lines)
  if(line MATCHES "^Copyright \\(c\\) (.+)$")
    set(copyright_holders ${CMAKE_MATCH_1})
  elseif(copyright_holders AND line STREQUAL "")
    string(APPEND license_text " .\n")
  elseif(copyright_holders)
    string(APPEND license_text " ${line}\n")
  endif()
endforeach()
string(REGEX REPLACE "^ \\.\n" "" license_text "${license_text}")
if(NOT copyright_holders OR NOT license_text)
  message(FATAL_ERROR "LICENSE has no line \"Copyright (c) ...\" followed by the licence")
endif()
set(quilmet_copyright ${quilmet_package_files}/copyright)
file(WRITE ${quilmet_copyright}
  "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
  "Upstream-Name: quilmet\n"
  "\n"
  "Files: *\n"
  "Copyright: ${copyright_holders}\n"
  "License: Expat\n"
  "${license_text}")
