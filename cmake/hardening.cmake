# Hardening of a Release build for Linux, as Debian builds its packages
# (dpkg-buildflags): stack protector, fortified libc calls, format checks,
# a position-independent executable and read-only relocations bound at
# start-up, for our own targets (quilmet_hardening, which they link through
# quilmet_build_options). Debug and sanitizer builds are left as they are.
add_library(quilmet_hardening INTERFACE)
if(CMAKE_SYSTEM_NAME STREQUAL "Linux" AND CMAKE_BUILD_TYPE STREQUAL "Release")
  # -fPIE for everything that goes into the program, the static libraries
  # too: CMake's POSITION_INDEPENDENT_CODE would compile those with -fPIC,
  # whose interposable functions the compiler may not inline (a third
  # slower conversion).
  target_compile_options(quilmet_hardening INTERFACE
    -fPIE -fstack-protector-strong -Wformat -Werror=format-security
    # The compiler's own definition is replaced, never doubled.
    -U_FORTIFY_SOURCE -D_FORTIFY_SOURCE=2)
  target_link_options(quilmet_hardening INTERFACE
    $<$<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>:-pie> -Wl,-z,relro,-z,now)
endif()
