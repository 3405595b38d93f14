# Installation (cmake --install build --prefix P) and the Debian packages
# (cpack -G DEB in the build folder), in three components:
#
#   program      bin/verlix and its manual page           -> verlix
#   library      libverlix.so.1, the shared library        -> libverlix1
#   development  the header, the static library, the .so
#                link, the CMake package and verlix.pc     -> libverlix-dev
#
# The program holds the library statically, so it depends on no package of
# its own. Each package also carries the licence (copyright) and the
# changelog, which a plain `cmake --install` leaves out.
if(WIN32)
  # On Windows the program and the library come as ZIPs (cpack -G ZIP in
  # the build folder), each holding one folder of its own name with a
  # readme and the licence, texts with CR LF line ends:
  #   verlix-<version>-win64.zip     verlix.exe, for its users
  #   libverlix-<version>-win64.zip  verlix.dll, its import libraries
  #                                  libverlix.dll.a (mingw) and verlix.lib
  #                                  (MSVC), verlix.def and verlix.h, for
  #                                  programs built on the library
  set(windows_dir ${PROJECT_BINARY_DIR}/windows)
  set(program_zip verlix-${PROJECT_VERSION}-win64)
  set(library_zip libverlix-${PROJECT_VERSION}-win64)
  configure_file(LICENSE ${windows_dir}/LICENSE.txt @ONLY NEWLINE_STYLE CRLF)
  configure_file(doc/windows-readme.txt ${windows_dir}/program/README.txt
    @ONLY NEWLINE_STYLE CRLF)
  install(TARGETS verlix RUNTIME DESTINATION ${program_zip} COMPONENT program)
  install(FILES ${windows_dir}/program/README.txt ${windows_dir}/LICENSE.txt
    DESTINATION ${program_zip} COMPONENT program)
  set(CPACK_COMPONENTS_ALL program)
  if(TARGET verlix_shared)
    configure_file(doc/windows-library-readme.txt ${windows_dir}/library/README.txt
      @ONLY NEWLINE_STYLE CRLF)
    install(TARGETS verlix_shared RUNTIME DESTINATION ${library_zip} COMPONENT library
      ARCHIVE DESTINATION ${library_zip} COMPONENT library)
    get_target_property(msvc_files verlix_shared VERLIX_MSVC_FILES)
    install(FILES include/verlix.h ${msvc_files} ${windows_dir}/library/README.txt
      ${windows_dir}/LICENSE.txt DESTINATION ${library_zip} COMPONENT library)
    list(APPEND CPACK_COMPONENTS_ALL library)
  endif()
  set(CPACK_PACKAGE_NAME verlix)
  set(CPACK_PACKAGE_VENDOR "the verlix authors")
  set(CPACK_GENERATOR ZIP)
  set(CPACK_ARCHIVE_COMPONENT_INSTALL ON)
  set(CPACK_COMPONENTS_GROUPING IGNORE)
  set(CPACK_COMPONENT_INCLUDE_TOPLEVEL_DIRECTORY OFF)
  set(CPACK_ARCHIVE_PROGRAM_FILE_NAME ${program_zip})
  set(CPACK_ARCHIVE_LIBRARY_FILE_NAME ${library_zip})
  set(CPACK_STRIP_FILES ON)
  include(CPack)
  return()
endif()

include(CMakePackageConfigHelpers)
set(debian_dir ${PROJECT_SOURCE_DIR}/packaging/debian)
set(generated_dir ${PROJECT_BINARY_DIR}/packaging)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
  ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_SOURCE_DIR}/doc/verlix.1
  ${PROJECT_SOURCE_DIR}/doc/verlix_translate.3 ${debian_dir}/changelog)

# Debian wants manual pages and changelogs compressed, with no time stamp.
find_program(GZIP_PROGRAM gzip)
function(gzip_file source target)
  execute_process(COMMAND ${GZIP_PROGRAM} -9 -n -c ${source} OUTPUT_FILE ${target}
    COMMAND_ERROR_IS_FATAL ANY)
endfunction()
file(MAKE_DIRECTORY ${generated_dir})

# The release build's binaries, without the compiler's notes (.comment,
# .note), as Debian strips them; done where installation strips
# (cpack, cmake --install --strip).
function(install_remove_notes file component)
  if(NOT CMAKE_EXECUTABLE_FORMAT STREQUAL "ELF" OR NOT CMAKE_OBJCOPY)
    return()
  endif()
  install(CODE "if(CMAKE_INSTALL_DO_STRIP)
    execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment --remove-section=.note
      \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${file}\" COMMAND_ERROR_IS_FATAL ANY)
  endif()" COMPONENT ${component})
endfunction()

# The program.
install(TARGETS verlix RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT program)
install_remove_notes(${CMAKE_INSTALL_BINDIR}/verlix program)
if(GZIP_PROGRAM)
  gzip_file(${PROJECT_SOURCE_DIR}/doc/verlix.1 ${generated_dir}/verlix.1.gz)
  install(FILES ${generated_dir}/verlix.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1
    COMPONENT program)
else()
  install(FILES doc/verlix.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT program)
endif()

# The shared library, and its link for the linker in the development package.
if(TARGET verlix_shared)
  install(TARGETS verlix_shared EXPORT verlixTargets
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT library
      NAMELINK_COMPONENT development
      PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
  install_remove_notes(${CMAKE_INSTALL_LIBDIR}/libverlix.so.${PROJECT_VERSION} library)
endif()

# The development files.
install(TARGETS verlix_lib EXPORT verlixTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development)
if(CMAKE_EXECUTABLE_FORMAT STREQUAL "ELF" AND CMAKE_STRIP)
  install(CODE "if(CMAKE_INSTALL_DO_STRIP)
    execute_process(COMMAND \"${CMAKE_STRIP}\" --strip-debug --remove-section=.comment
      --remove-section=.note --enable-deterministic-archives
      \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR}/libverlix.a\"
      COMMAND_ERROR_IS_FATAL ANY)
  endif()" COMPONENT development)
endif()
install(FILES include/verlix.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT development)
# The functions' manual page, under each function's name: one page, and
# links to it for the other names, as Debian prefers to .so pages.
file(MAKE_DIRECTORY ${generated_dir}/man3)
if(GZIP_PROGRAM)
  set(library_page verlix_translate.3.gz)
  gzip_file(${PROJECT_SOURCE_DIR}/doc/verlix_translate.3 ${generated_dir}/man3/${library_page})
else()
  set(library_page verlix_translate.3)
  configure_file(doc/verlix_translate.3 ${generated_dir}/man3/${library_page} COPYONLY)
endif()
string(REPLACE verlix_translate "" page_suffix ${library_page})
foreach(function IN ITEMS verlix_init verlix_implementation verlix_version)
  file(CREATE_LINK ${library_page} ${generated_dir}/man3/${function}${page_suffix} SYMBOLIC)
endforeach()
install(DIRECTORY ${generated_dir}/man3 DESTINATION ${CMAKE_INSTALL_MANDIR}
  COMPONENT development)
install(EXPORT verlixTargets NAMESPACE verlix::
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/verlix COMPONENT development)
configure_package_config_file(cmake/verlixConfig.cmake.in
  ${PROJECT_BINARY_DIR}/verlixConfig.cmake
  INSTALL_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/verlix)
write_basic_package_version_file(${PROJECT_BINARY_DIR}/verlixConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/verlixConfig.cmake ${PROJECT_BINARY_DIR}/verlixConfigVersion.cmake
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/verlix COMPONENT development)
# verlix.pc names the prefix installed into, which is known only then
# (cmake --install --prefix P, or /usr in the packages), and an rpath where
# the loader would not find the library by itself: the system's own folders,
# those the linker searches by default and those that ld.so.conf lists.
set(loader_folders "")
set(ld_so_confs "")
if(NOT CMAKE_CROSSCOMPILING)
  file(GLOB ld_so_confs /etc/ld.so.conf /etc/ld.so.conf.d/*.conf)
endif()
foreach(conf IN LISTS ld_so_confs)
  file(STRINGS ${conf} conf_folders REGEX "^/")
  list(APPEND loader_folders ${conf_folders})
endforeach()
list(APPEND loader_folders ${CMAKE_C_IMPLICIT_LINK_DIRECTORIES} /lib /usr/lib)
if(CMAKE_LIBRARY_ARCHITECTURE)
  list(APPEND loader_folders /lib/${CMAKE_LIBRARY_ARCHITECTURE} /usr/lib/${CMAKE_LIBRARY_ARCHITECTURE})
endif()
list(TRANSFORM loader_folders REPLACE "[ \t]*#.*$|[ \t]+$" "")
list(TRANSFORM loader_folders REPLACE "(.)/+$" "\\1")
install(CODE "set(libdir \"${CMAKE_INSTALL_LIBDIR}\")
  set(includedir \"${CMAKE_INSTALL_INCLUDEDIR}\")
  set(description \"${PROJECT_DESCRIPTION} (the translation as a C library)\")
  set(version \"${PROJECT_VERSION}\")
  set(loader_folders \"${loader_folders}\")
  set(template \"${PROJECT_SOURCE_DIR}/packaging/verlix.pc.in\")
  set(output \"${generated_dir}/pc/verlix.pc\")
  include(\"${PROJECT_SOURCE_DIR}/packaging/write_pc.cmake\")" COMPONENT development)

# The copyright file in Debian's machine-readable form, from LICENSE.
file(STRINGS ${PROJECT_SOURCE_DIR}/LICENSE license_lines)
list(FIND license_lines "Copyright (c) 2026 the verlix authors" copyright_index)
math(EXPR permission_index "${copyright_index} + 2")
list(SUBLIST license_lines ${permission_index} -1 permission_lines)
set(copyright_text "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: verlix

Files: *
Copyright: 2026 the verlix authors
License: Expat
")
foreach(line IN LISTS permission_lines)
  if(line STREQUAL "")
    string(APPEND copyright_text " .\n")
  else()
    string(APPEND copyright_text " ${line}\n")
  endif()
endforeach()
file(WRITE ${generated_dir}/copyright "${copyright_text}")
if(GZIP_PROGRAM)
  gzip_file(${debian_dir}/changelog ${generated_dir}/changelog.gz)
endif()
foreach(package_and_component IN ITEMS verlix:program libverlix1:library libverlix-dev:development)
  string(REPLACE ":" ";" pair ${package_and_component})
  list(GET pair 0 package)
  list(GET pair 1 component)
  install(FILES ${generated_dir}/copyright ${generated_dir}/changelog.gz
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${package} COMPONENT ${component} EXCLUDE_FROM_ALL)
  # What lintian reports and the package means, each with its reason.
  if(EXISTS ${debian_dir}/${package}.lintian-overrides)
    install(FILES ${debian_dir}/${package}.lintian-overrides
      DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides RENAME ${package}
      COMPONENT ${component} EXCLUDE_FROM_ALL)
  endif()
endforeach()

# The packages.
set(CPACK_VERBATIM_VARIABLES ON)
set(CPACK_PACKAGE_NAME verlix)
set(CPACK_PACKAGE_VENDOR "the verlix authors")
set(CPACK_PACKAGE_CONTACT "verlix developers <verlix@users.noreply.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/packaging/cpack_options.cmake)
set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL program development)
if(TARGET verlix_shared)
  list(APPEND CPACK_COMPONENTS_ALL library)
endif()
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Dependencies on system libraries are read off the binaries by dpkg-shlibdeps.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_STRIP_FILES ON)

# Each description starts with its package's one-line synopsis.
set(about_verlix "verlix reads English text on standard input and writes it to
standard output with \"ee\" added after words ending in one of eighteen
two-letter endings, and the letters l and r exchanged.")

set(CPACK_DEBIAN_PROGRAM_PACKAGE_NAME verlix)
set(CPACK_DEBIAN_PROGRAM_PACKAGE_SECTION text)
set(CPACK_DEBIAN_PROGRAM_DESCRIPTION "${PROJECT_DESCRIPTION}
${about_verlix}
.
The program takes no options: its input and output are chosen by
redirection, and text of any size streams through in constant memory.")

set(CPACK_DEBIAN_LIBRARY_PACKAGE_NAME libverlix1)
set(CPACK_DEBIAN_LIBRARY_PACKAGE_SECTION libs)
# The library's dependencies come from packaging/cpack_options.cmake, its
# shlibs, symbols and ldconfig trigger from packaging/debian: CPack's own
# reading of them would also add maintainer scripts that call ldconfig,
# which the trigger does instead.
set(CPACK_DEBIAN_LIBRARY_PACKAGE_SHLIBDEPS OFF)
set(CPACK_DEBIAN_LIBRARY_PACKAGE_CONTROL_EXTRA
  ${debian_dir}/shlibs ${debian_dir}/symbols ${debian_dir}/triggers)
if(TARGET verlix_shared)
  file(GENERATE OUTPUT ${generated_dir}/shared_library.cmake
    CONTENT "set(verlix_shared_library \"$<TARGET_FILE:verlix_shared>\")\n")
  set(CPACK_VERLIX_SHARED_LIBRARY_FILE ${generated_dir}/shared_library.cmake)
endif()
set(CPACK_VERLIX_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_DEBIAN_LIBRARY_DESCRIPTION "comic-style English text translation (shared library)
${about_verlix}
.
This package holds the translation as a shared C library, libverlix.so.1.")

set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME libverlix-dev)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
if(TARGET verlix_shared)
  set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS "libverlix1 (= ${PROJECT_VERSION})")
endif()
set(CPACK_DEBIAN_DEVELOPMENT_DESCRIPTION "comic-style English text translation (development files)
${about_verlix}
.
This package holds the header verlix.h, the static library, and the files
that find the library from CMake (find_package(verlix)) and pkg-config
(pkg-config verlix).")
include(CPack)
