# The hardening flags that Debian builds its packages with (dpkg-buildflags),
# for the programs and libraries that the packages ship.  The package preset
# turns them on; included before the targets are defined, so that every
# object of the programs and of both libraries gets them.
option(TARNWICK_HARDENING
  "Build with Debian's hardening flags: fortified calls, stack protector, PIE, full RELRO" OFF)

if(TARNWICK_HARDENING)
  include(CheckPIESupported)
  check_pie_supported(LANGUAGES C CXX)
  set(CMAKE_POSITION_INDEPENDENT_CODE ON)
  # Fortified calls need the optimiser, which a Debug build turns off; a
  # toolchain that already defines the macro must not see it twice.
  add_compile_options(-fstack-protector-strong
    "$<$<NOT:$<CONFIG:Debug>>:-U_FORTIFY_SOURCE;-D_FORTIFY_SOURCE=2>")
  add_link_options(LINKER:-z,relro,-z,now)
endif()
