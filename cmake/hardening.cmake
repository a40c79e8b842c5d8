# Hardening of a Release build for Linux, as Debian builds its packages
# (dpkg-buildflags): stack protector, fortified libc calls, format checks,
# a position-independent executable and read-only relocations bound at
# start-up. Debug and sanitizer builds are left as they are.
if(CMAKE_SYSTEM_NAME STREQUAL "Linux" AND CMAKE_BUILD_TYPE STREQUAL "Release")
  include(CheckPIESupported)
  check_pie_supported(LANGUAGES CXX)
  set(CMAKE_POSITION_INDEPENDENT_CODE ON)
  add_compile_options(-fstack-protector-strong -Wformat -Werror=format-security)
  # The compiler's own definition is replaced, never doubled.
  add_compile_options(-U_FORTIFY_SOURCE -D_FORTIFY_SOURCE=2)
  add_link_options(-Wl,-z,relro,-z,now)
endif()
