# Cross-building quilmet for armhf with Debian's g++-arm-linux-gnueabihf:
#   cmake -S . -B build-armhf --toolchain cmake/arm-linux-gnueabihf.cmake
# for the 32-bit Raspberry Pi OS: ARMv7 and later (Raspberry Pi 2 and newer).
# The programs of the build (the unit tests, under ctest) run through
# Debian's qemu-user, with the target's libraries from /usr/arm-linux-gnueabihf;
# GoogleTest is compiled from Debian's googletest sources.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR arm)

set(CMAKE_C_COMPILER arm-linux-gnueabihf-gcc)
set(CMAKE_CXX_COMPILER arm-linux-gnueabihf-g++)

set(CMAKE_FIND_ROOT_PATH /usr/arm-linux-gnueabihf)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The package's architecture in Debian's words (cpack -G DEB).
set(QUILMET_DEBIAN_ARCHITECTURE armhf)

find_program(QUILMET_QEMU qemu-arm NO_CMAKE_FIND_ROOT_PATH)
if(QUILMET_QEMU)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${QUILMET_QEMU} -L /usr/arm-linux-gnueabihf)
endif()
