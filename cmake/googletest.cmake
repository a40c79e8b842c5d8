# Whether the tests are built. A sysop's plain build needs nothing but a
# compiler: when BUILD_TESTING is not given and GoogleTest (or, natively,
# Google Benchmark) is not there, the program is built alone and one line
# says so; -DBUILD_TESTING=ON insists (the test command passes it). A native
# build uses the installed GoogleTest (libgtest-dev); a cross build compiles
# Debian's sources of it (googletest).
set(QUILMET_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest's sources (Debian's googletest)")
if(WIN32 OR CMAKE_CROSSCOMPILING)
  set(QUILMET_GOOGLETEST_FROM_SOURCE ON)
else()
  set(QUILMET_GOOGLETEST_FROM_SOURCE OFF)
endif()

if(NOT DEFINED BUILD_TESTING)
  if(QUILMET_GOOGLETEST_FROM_SOURCE)
    set(googletest_found FALSE)
    if(EXISTS ${QUILMET_GOOGLETEST_SOURCE}/CMakeLists.txt)
      set(googletest_found TRUE)
    endif()
    set(googletest_missing "no GoogleTest sources in ${QUILMET_GOOGLETEST_SOURCE} (Debian's googletest)")
  else()
    # The native tests also run the conversion benchmark (tools/).
    find_package(GTest QUIET)
    find_package(benchmark QUIET)
    set(googletest_found FALSE)
    if(NOT GTest_FOUND)
      set(googletest_missing "GoogleTest is not installed (Debian's libgtest-dev)")
    elseif(NOT benchmark_FOUND)
      set(googletest_missing "Google Benchmark is not installed (Debian's libbenchmark-dev)")
    else()
      set(googletest_found TRUE)
    endif()
  endif()
  if(NOT googletest_found)
    set(BUILD_TESTING OFF CACHE BOOL "Build the tests")
    set(QUILMET_TESTS_OFF_BECAUSE "${googletest_missing}" CACHE INTERNAL "")
  endif()
endif()
if(BUILD_TESTING)
  unset(QUILMET_TESTS_OFF_BECAUSE CACHE)
elseif(QUILMET_TESTS_OFF_BECAUSE)
  message(STATUS "Tests off: ${QUILMET_TESTS_OFF_BECAUSE}; the program is built alone (-DBUILD_TESTING=ON insists on the tests)")
endif()
