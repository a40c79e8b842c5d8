# Cross-building quilmet for s390x with Debian's g++-s390x-linux-gnu, its
# programs run under qemu-s390x (qemu-user):
#   cmake -S . -B build-s390x --toolchain cmake/s390x-linux-gnu.cmake
# for IBM Z, big-endian: the proof that every field is read and written byte by byte.
set(quilmet_triplet s390x-linux-gnu)
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(QUILMET_DEBIAN_ARCHITECTURE s390x)
set(quilmet_qemu qemu-s390x)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
