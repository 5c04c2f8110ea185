# Install layout, the CMake and pkg-config packages of the digest library, the
# man pages, shell completion and the Debian packages.
#
# Included from the top-level CMakeLists.txt after both programs and the
# libraries are defined, so that one file says everything a packager needs to
# know.
#
# Every file belongs to one of three components, one Debian package each:
#   programs     tarnwick: parenscan, keyedsum, their manual pages, completion
#   runtime      libkeyedsum1: libkeyedsum.so.1
#   development  libkeyedsum-dev: header, libkeyedsum.so, libkeyedsum.a,
#                pkg-config and CMake packages, the section-3 pages
# The packages carry their manual pages gzipped, and a copyright file and a
# changelog each, as Debian wants them; these are installed only into a
# package (EXCLUDE_FROM_ALL).  A plain cmake --install gets the manual pages
# as they are in man/ and the licence instead, through a fourth component,
# "unpackaged", that no package takes.

include(CMakePackageConfigHelpers)

set(TARNWICK_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/keyedsum)
set(TARNWICK_DOCROOT ${CMAKE_INSTALL_DATAROOTDIR}/doc)
set(TARNWICK_PACKAGES programs:tarnwick runtime:libkeyedsum1 development:libkeyedsum-dev)

# Programs.
install(TARGETS parenscan keyedsum RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
  COMPONENT programs)

# The libraries with their header.  Both are exported for other CMake
# projects: keyedsum::digest_static always, keyedsum::digest as the shared
# library from a file of its own, so that the package configuration can tell
# whether the shared library was installed.
install(TARGETS keyedsum_digest EXPORT keyedsumTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(TARGETS keyedsum_shared EXPORT keyedsumSharedTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
    COMPONENT runtime
    NAMELINK_COMPONENT development
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(FILES ${PROJECT_SOURCE_DIR}/libkeyedsum/include/keyedsum.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT development)

# CMake package: find_package(keyedsum 1.5 CONFIG).  Within one major version
# the interface only grows, hence SameMajorVersion.
install(EXPORT keyedsumTargets
  NAMESPACE keyedsum::
  DESTINATION ${TARNWICK_CMAKEDIR} COMPONENT development)
install(EXPORT keyedsumSharedTargets
  NAMESPACE keyedsum::
  DESTINATION ${TARNWICK_CMAKEDIR} COMPONENT development)
configure_package_config_file(
  ${CMAKE_CURRENT_LIST_DIR}/keyedsumConfig.cmake.in
  ${PROJECT_BINARY_DIR}/keyedsumConfig.cmake
  INSTALL_DESTINATION ${TARNWICK_CMAKEDIR})
write_basic_package_version_file(
  ${PROJECT_BINARY_DIR}/keyedsumConfigVersion.cmake
  VERSION ${PROJECT_VERSION}
  COMPATIBILITY SameMajorVersion)
install(FILES
  ${PROJECT_BINARY_DIR}/keyedsumConfig.cmake
  ${PROJECT_BINARY_DIR}/keyedsumConfigVersion.cmake
  DESTINATION ${TARNWICK_CMAKEDIR} COMPONENT development)

# pkg-config file.  Its paths are relative to the file's own place, so that
# one file serves every prefix it is installed under, a package's /usr as
# well as cmake --install --prefix.
set(pc_dir ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
if(IS_ABSOLUTE "${pc_dir}")
  set(TARNWICK_PC_PREFIX "${CMAKE_INSTALL_PREFIX}")
else()
  file(RELATIVE_PATH up /root/${pc_dir} /root)
  string(REGEX REPLACE "/$" "" up "${up}")
  set(TARNWICK_PC_PREFIX "\${pcfiledir}/${up}")
endif()
foreach(dir LIBDIR INCLUDEDIR)
  if(IS_ABSOLUTE "${CMAKE_INSTALL_${dir}}")
    set(TARNWICK_PC_${dir} "${CMAKE_INSTALL_${dir}}")
  else()
    set(TARNWICK_PC_${dir} "\${prefix}/${CMAKE_INSTALL_${dir}}")
  endif()
endforeach()
configure_file(${CMAKE_CURRENT_LIST_DIR}/keyedsum.pc.in ${PROJECT_BINARY_DIR}/keyedsum.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/keyedsum.pc DESTINATION ${pc_dir} COMPONENT development)

# Manual pages are kept ready to use in man/; the packages get them gzipped
# (gzip -9n: no name or time stamp, so the result depends on the page alone).
find_program(TARNWICK_GZIP gzip REQUIRED)
mark_as_advanced(TARNWICK_GZIP)
set(tarnwick_gzipped "")
# tarnwick_gzip(SOURCE OUTPUT): OUTPUT is SOURCE gzipped, made at build time.
function(tarnwick_gzip source output)
  set(script ${PROJECT_SOURCE_DIR}/cmake/gzip.cmake)
  add_custom_command(OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -DGZIP=${TARNWICK_GZIP} -DIN=${source} -DOUT=${output} -P ${script}
    DEPENDS ${source} ${script}
    VERBATIM)
  set(tarnwick_gzipped ${tarnwick_gzipped} ${output} PARENT_SCOPE)
endfunction()
# tarnwick_man(SOURCE SECTION COMPONENT): as it is for cmake --install, and
# gzipped for the package of COMPONENT.
function(tarnwick_man source section component)
  get_filename_component(name ${source} NAME)
  set(gz ${PROJECT_BINARY_DIR}/man-gz/man${section}/${name}.gz)
  tarnwick_gzip(${source} ${gz})
  set(tarnwick_gzipped ${tarnwick_gzipped} PARENT_SCOPE)
  install(FILES ${source} DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section}
    COMPONENT unpackaged)
  install(FILES ${gz} DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section}
    COMPONENT ${component} EXCLUDE_FROM_ALL)
endfunction()
tarnwick_man(${PROJECT_SOURCE_DIR}/man/parenscan.1 1 programs)
tarnwick_man(${PROJECT_SOURCE_DIR}/man/keyedsum.1 1 programs)
tarnwick_man(${PROJECT_SOURCE_DIR}/man/keyedsum.3 3 development)
# "man _ruvo_keyedsum_new" and friends lead to the library page.
foreach(fn new update finalize release file)
  set(link ${PROJECT_BINARY_DIR}/man/man3/_ruvo_keyedsum_${fn}.3)
  file(WRITE ${link} ".so man3/keyedsum.3\n")
  tarnwick_man(${link} 3 development)
endforeach()

# Shell completion.  bash-completion and fish load these on demand by command
# name; zsh from its fpath, whose directory for packages Debian names
# vendor-completions, while zsh itself looks in site-functions under any
# other prefix.
if(CMAKE_INSTALL_PREFIX STREQUAL "/usr")
  set(zsh_dir ${CMAKE_INSTALL_DATADIR}/zsh/vendor-completions)
else()
  set(zsh_dir ${CMAKE_INSTALL_DATADIR}/zsh/site-functions)
endif()
set(TARNWICK_ZSH_COMPLETION_DIR ${zsh_dir} CACHE STRING
  "Where the zsh completion functions are installed, under the prefix")
foreach(program parenscan keyedsum)
  install(FILES ${PROJECT_SOURCE_DIR}/completions/${program}
    DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions COMPONENT programs)
  install(FILES ${PROJECT_SOURCE_DIR}/completions/_${program}
    DESTINATION ${TARNWICK_ZSH_COMPLETION_DIR} COMPONENT programs)
  install(FILES ${PROJECT_SOURCE_DIR}/completions/${program}.fish
    DESTINATION ${CMAKE_INSTALL_DATADIR}/fish/vendor_completions.d COMPONENT programs)
endforeach()

# Documentation.  Each package carries the copyright (machine-readable, with
# the licence) and the changelog in its own directory, as Debian requires;
# the changelog of a native version is named changelog.gz.
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR}
  COMPONENT programs)
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR}
  COMPONENT unpackaged)
# The copyright file quotes LICENSE, indented as the format asks.
file(READ ${PROJECT_SOURCE_DIR}/LICENSE license)
string(REGEX REPLACE "^MIT License\n\nCopyright[^\n]*\n\n" "" license "${license}")
string(STRIP "${license}" license)
string(REPLACE "\n\n" "\n.\n" license "${license}")
string(REPLACE "\n" "\n " TARNWICK_LICENSE_TEXT " ${license}")
configure_file(${PROJECT_SOURCE_DIR}/packaging/copyright.in ${PROJECT_BINARY_DIR}/copyright @ONLY)
tarnwick_gzip(${PROJECT_SOURCE_DIR}/packaging/changelog ${PROJECT_BINARY_DIR}/changelog.gz)
foreach(entry IN LISTS TARNWICK_PACKAGES)
  string(REPLACE ":" ";" entry ${entry})
  list(GET entry 0 component)
  list(GET entry 1 package)
  install(FILES ${PROJECT_BINARY_DIR}/copyright ${PROJECT_BINARY_DIR}/changelog.gz
    DESTINATION ${TARNWICK_DOCROOT}/${package}
    COMPONENT ${component} EXCLUDE_FROM_ALL)
endforeach()
add_custom_target(tarnwick_gzipped ALL DEPENDS ${tarnwick_gzipped})

# Debian packages (cpack -G DEB, or the package workflow preset), one per
# component, and a plain tarball.
set(CPACK_PACKAGE_NAME tarnwick)
set(CPACK_PACKAGE_VENDOR "the Tarnwick authors")
set(CPACK_PACKAGE_CONTACT "the Tarnwick authors <bugs@tarnwick.example.org>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
# Each package's description begins with its own synopsis; a common summary
# would be put in front of all three.
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_RESOURCE_FILE_README ${PROJECT_SOURCE_DIR}/README.md)
set(CPACK_GENERATOR TGZ)
set(CPACK_COMPONENTS_ALL programs runtime development)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${CPACK_PACKAGE_CONTACT})
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${PROJECT_HOMEPAGE_URL})
set(CPACK_STRIP_FILES ON)
# Control files get the modes Debian requires, not those of the checkout.
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

set(CPACK_DEBIAN_PROGRAMS_PACKAGE_NAME tarnwick)
set(CPACK_DEBIAN_PROGRAMS_PACKAGE_SECTION utils)
set(CPACK_COMPONENT_PROGRAMS_DESCRIPTION
  "S-expression inspector and HMAC-SHA-256 checksum tool\n"
  "parenscan prints its input as an annotated hex dump and points a caret at\n"
  "every S-expression syntax error, and on request at every structural event.\n"
  "keyedsum prints the HMAC-SHA-256 of files like a checksum tool.")

set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME libkeyedsum1)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION libs)
# The shlibs file tells dpkg-shlibdeps what a program linked against
# libkeyedsum.so.1 depends on; the ldconfig trigger refreshes the linker
# cache.  CPack would run ldconfig from maintainer scripts instead unless it
# finds scripts of those names among the control files; there are none to
# give, so the names are claimed by files that do not exist.
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
set(CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_EXTRA
  ${PROJECT_SOURCE_DIR}/packaging/triggers
  ${PROJECT_BINARY_DIR}/no-maintainer-scripts/postinst
  ${PROJECT_BINARY_DIR}/no-maintainer-scripts/postrm)
set(CPACK_COMPONENT_RUNTIME_DESCRIPTION
  "HMAC-SHA-256 and SHA-256 digest library of keyedsum\n"
  "The digest code of keyedsum as a shared library: five C functions compute\n"
  "the HMAC-SHA-256 of RFC 2104, or the plain SHA-256 of FIPS 180-4, over data\n"
  "given in pieces or over a whole file.")

set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME libkeyedsum-dev)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS "libkeyedsum1 (= ${PROJECT_VERSION})")
set(CPACK_COMPONENT_DEVELOPMENT_DESCRIPTION
  "HMAC-SHA-256 and SHA-256 digest library of keyedsum (development files)\n"
  "The header, the static library, the pkg-config file, the CMake package\n"
  "(keyedsum::digest, keyedsum::digest_static) and the manual pages for\n"
  "building programs against the keyedsum digest library.")
foreach(component PROGRAMS RUNTIME DEVELOPMENT)
  string(CONCAT CPACK_COMPONENT_${component}_DESCRIPTION ${CPACK_COMPONENT_${component}_DESCRIPTION})
endforeach()

# Exact library dependencies when the Debian tools to compute them are there:
# libc6 alone, since the programs and the library use nothing of the C++
# runtime.
find_program(TARNWICK_DPKG_SHLIBDEPS dpkg-shlibdeps)
mark_as_advanced(TARNWICK_DPKG_SHLIBDEPS)
if(TARNWICK_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  set(CPACK_DEBIAN_PROGRAMS_PACKAGE_DEPENDS "libc6")
  set(CPACK_DEBIAN_RUNTIME_PACKAGE_DEPENDS "libc6")
endif()
set(CPACK_SOURCE_GENERATOR TGZ)
set(CPACK_SOURCE_IGNORE_FILES "/\\\\.git/" "/build/" "/build-.*/" "/out/" "/\\\\.cache/")
include(CPack)
