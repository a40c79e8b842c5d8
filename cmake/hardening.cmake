# Hardening of a Release build for Linux, as Debian builds its packages
# (dpkg-buildflags): stack protector, fortified libc calls, format checks,
# a position-independent executable and read-only relocations bound at
# start-up. Debug and sanitizer builds are left as they are.
if(CMAKE_SYSTEM_NAME STREQUAL "Linux" AND CMAKE_BUILD_TYPE STREQUAL "Release")
  # -fPIE for everything that goes into the program, the static library too:
  # CMake's POSITION_INDEPENDENT_CODE would compile that library with -fPIC,
  # whose interposable functions the compiler may not inline (a third
  # slower conversion).
  add_compile_options(-fPIE -fstack-protector-strong -Wformat -Werror=format-security)
  add_link_options($<$<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>:-pie>)
  # The compiler's own definition is replaced, never doubled.
  add_compile_options(-U_FORTIFY_SOURCE -D_FORTIFY_SOURCE=2)
  add_link_options(-Wl,-z,relro,-z,now)
endif()
