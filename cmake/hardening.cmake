# Debian's hardening flags (dpkg-buildflags with DEB_BUILD_MAINT_OPTIONS=hardening=+all): the
# stack protector, _FORTIFY_SOURCE, format-string checks, PIE and full RELRO with immediate
# binding, as a Debian package of the service is built. Only the hardening flags are taken:
# optimisation and debug information stay with CMAKE_BUILD_TYPE, and the file-prefix map with
# the build folder. The packaged executable is checked with hardening-check (make check-package).
#
# Applied to every optimised build but the sanitizer ones (AddressSanitizer and _FORTIFY_SOURCE
# each replace the same library calls); _FORTIFY_SOURCE needs optimisation, so Debug builds go
# without.
find_program(VELMORA_DPKG_BUILDFLAGS dpkg-buildflags)
if(NOT VELMORA_DPKG_BUILDFLAGS)
  message(FATAL_ERROR "VELMORA_HARDENING needs dpkg-buildflags (package dpkg-dev); "
                      "or configure with -DVELMORA_HARDENING=OFF")
endif()

function(velmora_dpkg_buildflags what out)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
            ${VELMORA_DPKG_BUILDFLAGS} --get ${what}
    OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  separate_arguments(flags UNIX_COMMAND "${flags}")
  list(FILTER flags EXCLUDE REGEX "^-O|^-g$|^-ffile-prefix-map=|^-fdebug-prefix-map=")
  set(${out} ${flags} PARENT_SCOPE)
endfunction()

velmora_dpkg_buildflags(CPPFLAGS VELMORA_HARDENING_CPPFLAGS)
velmora_dpkg_buildflags(CXXFLAGS VELMORA_HARDENING_CXXFLAGS)
velmora_dpkg_buildflags(LDFLAGS VELMORA_HARDENING_LDFLAGS)

# Stack-clash protection and control-flow protection (x86), which dpkg-buildflags adds from dpkg
# 1.22 on and hardening-check looks for.
foreach(flag -fstack-clash-protection -fcf-protection)
  if(NOT flag IN_LIST VELMORA_HARDENING_CXXFLAGS)
    if(flag STREQUAL "-fcf-protection" AND NOT CMAKE_SYSTEM_PROCESSOR MATCHES "x86_64|AMD64|i.86")
      continue()
    endif()
    list(APPEND VELMORA_HARDENING_CXXFLAGS ${flag})
  endif()
endforeach()

string(TOUPPER "${CMAKE_BUILD_TYPE}" velmora_build_type)
if(velmora_build_type STREQUAL "DEBUG")
  list(FILTER VELMORA_HARDENING_CPPFLAGS EXCLUDE REGEX "^-D_FORTIFY_SOURCE")
endif()

add_compile_options(${VELMORA_HARDENING_CPPFLAGS} ${VELMORA_HARDENING_CXXFLAGS})
add_link_options(${VELMORA_HARDENING_LDFLAGS})
# PIE, which Debian's compiler makes by default and dpkg-buildflags therefore leaves out.
set(CMAKE_POSITION_INDEPENDENT_CODE ON)
include(CheckPIESupported)
check_pie_supported()
message(STATUS "Hardening: ${VELMORA_HARDENING_CPPFLAGS} ${VELMORA_HARDENING_CXXFLAGS} "
               "${VELMORA_HARDENING_LDFLAGS} PIE")
