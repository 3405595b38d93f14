# Writes and installs verlix.pc at install time, when the prefix is known
# (cmake --install build --prefix P, or /usr in the packages). Set before
# it: libdir and includedir (relative to the prefix), description, version,
# loader_folders (the folders the dynamic loader searches by itself, each
# without a trailing slash), template and output (the .pc file's source
# and where to write it).
cmake_policy(VERSION 3.25)  # for this file only: an install script sets none
set(prefix "${CMAKE_INSTALL_PREFIX}")
# A library installed outside the loader's folders is found by the programs
# linked with pkg-config's flags through an rpath, with no LD_LIBRARY_PATH.
cmake_path(SET full_libdir NORMALIZE "${prefix}/${libdir}")
string(REGEX REPLACE "(.)/$" "\\1" full_libdir "${full_libdir}")
set(rpath "")
if(NOT full_libdir IN_LIST loader_folders)
  set(rpath "-Wl,-rpath,\${libdir} ")
endif()
configure_file("${template}" "${output}" @ONLY)
file(INSTALL DESTINATION "${prefix}/${libdir}/pkgconfig" TYPE FILE FILES "${output}")
