# Installation (cmake --install build --prefix P) and the Debian package
# (cpack -G DEB in the build folder).
#
# Component "program": bin/verlix and its manual page; the .deb holds these.
# Component "development": the library, its header and the CMake package,
# so that find_package(verlix) and verlix::verlix work for other projects.
include(CMakePackageConfigHelpers)

install(TARGETS verlix RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT program)
install(FILES doc/verlix.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT program)

install(TARGETS verlix_lib EXPORT verlixTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development)
install(FILES include/verlix.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT development)
install(EXPORT verlixTargets NAMESPACE verlix::
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/verlix COMPONENT development)
configure_package_config_file(cmake/verlixConfig.cmake.in
  ${PROJECT_BINARY_DIR}/verlixConfig.cmake
  INSTALL_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/verlix)
write_basic_package_version_file(${PROJECT_BINARY_DIR}/verlixConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/verlixConfig.cmake ${PROJECT_BINARY_DIR}/verlixConfigVersion.cmake
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/verlix COMPONENT development)

set(CPACK_PACKAGE_NAME verlix)
set(CPACK_PACKAGE_VENDOR "the verlix developers")
set(CPACK_PACKAGE_CONTACT "verlix developers <verlix@users.noreply.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "text filter that rewrites English in one comic style")
set(CPACK_PACKAGE_DESCRIPTION
  "verlix reads English text on standard input and writes it to standard output\n\
with \"ee\" added after words ending in one of eighteen two-letter endings and\n\
the letters l and r exchanged. It takes no options: input and output are\n\
chosen by redirection.")
set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL program)
set(CPACK_DEBIAN_PROGRAM_PACKAGE_NAME verlix)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION text)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Dependencies are read off the binary by dpkg-shlibdeps.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
include(CPack)
