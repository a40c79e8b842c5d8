# What the toolchain files of the Linux cross builds share; each sets
#   quilmet_triplet              Debian's GNU triplet (the compilers' prefix)
#   CMAKE_SYSTEM_PROCESSOR
#   QUILMET_DEBIAN_ARCHITECTURE  the package's architecture in Debian's words
#   quilmet_qemu                 the qemu-user program of the target
# and includes this. The programs of the build (the unit tests, under ctest)
# run through qemu, with the target's libraries from /usr/<triplet> (its
# SQLite too, unpacked there by tools/install-deps.sh);
# GoogleTest is compiled from Debian's googletest sources.
set(CMAKE_SYSTEM_NAME Linux)

set(CMAKE_C_COMPILER ${quilmet_triplet}-gcc)
set(CMAKE_CXX_COMPILER ${quilmet_triplet}-g++)

set(CMAKE_FIND_ROOT_PATH /usr/${quilmet_triplet})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

find_program(QUILMET_QEMU ${quilmet_qemu} NO_CMAKE_FIND_ROOT_PATH)
# The target's C library comes from /usr/<triplet> ahead of the host's
# library cache: where the target's multiarch packages are installed too
# (libc6:armhf beside libc6-armhf-cross), that cache names their libc, of
# another build than the cross toolchain's loader, and threads crash.
if(QUILMET_QEMU)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${QUILMET_QEMU} -L /usr/${quilmet_triplet}
      -E LD_LIBRARY_PATH=/usr/${quilmet_triplet}/lib)
endif()

