# Cross-building quilmet for s390x with Debian's g++-s390x-linux-gnu:
#   cmake -S . -B build-s390x --toolchain cmake/s390x-linux-gnu.cmake
# for IBM Z, big-endian: the proof that every field is read and written byte by byte.
# The programs of the build (the unit tests, under ctest) run through
# Debian's qemu-user, with the target's libraries from /usr/s390x-linux-gnu;
# GoogleTest is compiled from Debian's googletest sources.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR s390x)

set(CMAKE_C_COMPILER s390x-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER s390x-linux-gnu-g++)

set(CMAKE_FIND_ROOT_PATH /usr/s390x-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The package's architecture in Debian's words (cpack -G DEB).
set(QUILMET_DEBIAN_ARCHITECTURE s390x)

find_program(QUILMET_QEMU qemu-s390x NO_CMAKE_FIND_ROOT_PATH)
if(QUILMET_QEMU)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${QUILMET_QEMU} -L /usr/s390x-linux-gnu)
endif()
