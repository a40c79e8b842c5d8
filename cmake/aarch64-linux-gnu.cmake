# Cross-building quilmet for arm64 with Debian's g++-aarch64-linux-gnu, its
# programs run under qemu-aarch64 (qemu-user):
#   cmake -S . -B build-arm64 --toolchain cmake/aarch64-linux-gnu.cmake
# for the 64-bit Raspberry Pi OS (Raspberry Pi 3, 4, 5, Zero 2 W).
set(quilmet_triplet aarch64-linux-gnu)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(QUILMET_DEBIAN_ARCHITECTURE arm64)
set(quilmet_qemu qemu-aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
