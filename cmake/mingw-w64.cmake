# Cross-building quilmet.exe for 64-bit Windows with Debian's MinGW-w64:
#   cmake -S . -B build-win --toolchain cmake/mingw-w64.cmake
# The -posix compilers are the ones GoogleTest builds with; the program is
# linked statically, so it needs nothing beside KERNEL32, ADVAPI32 and the
# C run time that every Windows has. Tests run under Wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT -static)

# Debian's wine64 loader; /usr/bin/wine would also look for a 32-bit Wine
# and say so on standard error.
find_program(QUILMET_WINE NAMES wine64 wine PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH)
if(QUILMET_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${QUILMET_WINE})
endif()
