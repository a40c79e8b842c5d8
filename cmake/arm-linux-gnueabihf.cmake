# Cross-building quilmet for armhf with Debian's g++-arm-linux-gnueabihf, its
# programs run under qemu-arm (qemu-user):
#   cmake -S . -B build-armhf --toolchain cmake/arm-linux-gnueabihf.cmake
# for the 32-bit Raspberry Pi OS: ARMv7 and later (Raspberry Pi 2 and newer).
set(quilmet_triplet arm-linux-gnueabihf)
set(CMAKE_SYSTEM_PROCESSOR arm)
set(QUILMET_DEBIAN_ARCHITECTURE armhf)
set(quilmet_qemu qemu-arm)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
