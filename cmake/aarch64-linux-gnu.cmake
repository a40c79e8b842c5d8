# Cross-building quilmet for arm64 with Debian's g++-aarch64-linux-gnu:
#   cmake -S . -B build-arm64 --toolchain cmake/aarch64-linux-gnu.cmake
# for the 64-bit Raspberry Pi OS (Raspberry Pi 3, 4, 5).
# The programs of the build (the unit tests, under ctest) run through
# Debian's qemu-user, with the target's libraries from /usr/aarch64-linux-gnu;
# GoogleTest is compiled from Debian's googletest sources.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)

set(CMAKE_FIND_ROOT_PATH /usr/aarch64-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The package's architecture in Debian's words (cpack -G DEB).
set(QUILMET_DEBIAN_ARCHITECTURE arm64)

find_program(QUILMET_QEMU qemu-aarch64 NO_CMAKE_FIND_ROOT_PATH)
if(QUILMET_QEMU)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${QUILMET_QEMU} -L /usr/aarch64-linux-gnu)
endif()
