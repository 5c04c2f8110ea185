# Install layout, the CMake and pkg-config packages of the digest library, the
# man pages, shell completion and the Debian package.
#
# Included from the top-level CMakeLists.txt after both programs are defined,
# so that one file says everything a packager needs to know.

include(CMakePackageConfigHelpers)

set(TARNWICK_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/keyedsum)

# Programs and the static library with its header.  The library is exported so
# that other CMake projects import it as keyedsum::digest.
install(TARGETS parenscan keyedsum RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS keyedsum_digest EXPORT keyedsumTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(FILES ${PROJECT_SOURCE_DIR}/keyed-digest/keyedsum.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})

# CMake package: find_package(keyedsum 1.5 CONFIG).  Within one major version
# the interface only grows, hence SameMajorVersion.
install(EXPORT keyedsumTargets
  NAMESPACE keyedsum::
  DESTINATION ${TARNWICK_CMAKEDIR})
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
  DESTINATION ${TARNWICK_CMAKEDIR})

# pkg-config file.  The prefix is only known when installing (cmake --install
# --prefix, or the /usr of a package), so the file is configured twice: now
# with everything but the prefix, and at install time with the prefix.
foreach(dir LIBDIR INCLUDEDIR)
  if(IS_ABSOLUTE "${CMAKE_INSTALL_${dir}}")
    set(TARNWICK_PC_${dir} "${CMAKE_INSTALL_${dir}}")
  else()
    set(TARNWICK_PC_${dir} "\${prefix}/${CMAKE_INSTALL_${dir}}")
  endif()
endforeach()
set(TARNWICK_PC_PREFIX "@TARNWICK_PC_PREFIX@")
set(TARNWICK_PC_STAGE ${PROJECT_BINARY_DIR}/pkgconfig/keyedsum.pc.in)
configure_file(${CMAKE_CURRENT_LIST_DIR}/keyedsum.pc.in ${TARNWICK_PC_STAGE} @ONLY)
# Written straight into the destination: a copy staged in the build tree
# would be shared by installs running at the same time, each handing the
# others its prefix.
install(CODE "
  get_filename_component(TARNWICK_PC_PREFIX \"\${CMAKE_INSTALL_PREFIX}\" ABSOLUTE)
  set(pc_dir \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR}/pkgconfig\")
  message(STATUS \"Installing: \${pc_dir}/keyedsum.pc\")
  configure_file(\"${TARNWICK_PC_STAGE}\" \"\${pc_dir}/keyedsum.pc\" @ONLY)
  list(APPEND CMAKE_INSTALL_MANIFEST_FILES \"\${pc_dir}/keyedsum.pc\")
")

# Manual pages are kept ready to use in man/; nothing is generated from them.
install(FILES
  ${PROJECT_SOURCE_DIR}/man/parenscan.1
  ${PROJECT_SOURCE_DIR}/man/keyedsum.1
  DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${PROJECT_SOURCE_DIR}/man/keyedsum.3
  DESTINATION ${CMAKE_INSTALL_MANDIR}/man3)
# "man _ruvo_keyedsum_new" and friends lead to the library page.
foreach(fn new update finalize release file)
  set(link ${PROJECT_BINARY_DIR}/man3/_ruvo_keyedsum_${fn}.3)
  file(WRITE ${link} ".so man3/keyedsum.3\n")
  install(FILES ${link} DESTINATION ${CMAKE_INSTALL_MANDIR}/man3)
endforeach()

# bash-completion loads these on demand by command name; zsh and fish look
# for their files where packages put them.
install(FILES
  ${PROJECT_SOURCE_DIR}/completions/parenscan
  ${PROJECT_SOURCE_DIR}/completions/keyedsum
  DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
install(FILES ${PROJECT_SOURCE_DIR}/completions/_keyedsum
  DESTINATION ${CMAKE_INSTALL_DATADIR}/zsh/vendor-completions)
install(FILES ${PROJECT_SOURCE_DIR}/completions/keyedsum.fish
  DESTINATION ${CMAKE_INSTALL_DATADIR}/fish/vendor_completions.d)

install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/LICENSE
  DESTINATION ${CMAKE_INSTALL_DOCDIR})

# Debian package (cpack -G DEB) and a plain tarball.
set(CPACK_PACKAGE_NAME tarnwick)
set(CPACK_PACKAGE_VENDOR "the Tarnwick authors")
set(CPACK_PACKAGE_CONTACT "the Tarnwick authors <bugs@tarnwick.example.org>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "S-expression inspector and HMAC-SHA-256 checksum tool")
set(CPACK_PACKAGE_DESCRIPTION
  "parenscan prints its input as an annotated hex dump and points a caret at\n"
  "every S-expression syntax error, and on request at every structural event.\n"
  "keyedsum prints the HMAC-SHA-256 of files like a checksum tool, and its digest\n"
  "library, with a C header, pkg-config file and CMake package, is included.")
string(CONCAT CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_RESOURCE_FILE_README ${PROJECT_SOURCE_DIR}/README.md)
set(CPACK_GENERATOR TGZ)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${CPACK_PACKAGE_CONTACT})
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${PROJECT_HOMEPAGE_URL})
# Exact library dependencies when the Debian tools to compute them are there.
find_program(TARNWICK_DPKG_SHLIBDEPS dpkg-shlibdeps)
mark_as_advanced(TARNWICK_DPKG_SHLIBDEPS)
if(TARNWICK_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libstdc++6")
endif()
set(CPACK_SOURCE_GENERATOR TGZ)
set(CPACK_SOURCE_IGNORE_FILES "/\\\\.git/" "/build/" "/build-.*/" "/out/" "/\\\\.cache/")
include(CPack)
