# Read by cpack before it makes the packages.
if(NOT CPACK_GENERATOR STREQUAL "DEB")
  return()
endif()

# The packages install under /usr, and their paths (the library folder
# with the architecture's name in it, the prefix in verlix.pc) are settled
# when the build is configured.
if(NOT CPACK_VERLIX_INSTALL_PREFIX STREQUAL "/usr")
  message(FATAL_ERROR "the Debian packages come from a build configured with "
    "-DCMAKE_INSTALL_PREFIX=/usr; this one installs into ${CPACK_VERLIX_INSTALL_PREFIX}")
endif()

# Each package's description begins with a synopsis of its own; without
# this, CPack would put the project's in front of each.
unset(CPACK_PACKAGE_DESCRIPTION_SUMMARY)

# The shared library's dependencies, as dpkg-shlibdeps reads them off it.
if(CPACK_VERLIX_SHARED_LIBRARY_FILE)
  include(${CPACK_VERLIX_SHARED_LIBRARY_FILE})
  set(shlibdeps_dir ${CPACK_PACKAGE_DIRECTORY}/_CPack_Packages/shlibdeps)
  file(WRITE ${shlibdeps_dir}/debian/control "")
  execute_process(COMMAND dpkg-shlibdeps -O ${verlix_shared_library}
    WORKING_DIRECTORY ${shlibdeps_dir}
    RESULT_VARIABLE status OUTPUT_VARIABLE shlibdeps OUTPUT_STRIP_TRAILING_WHITESPACE
    ERROR_VARIABLE shlibdeps_errors)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "dpkg-shlibdeps failed on ${verlix_shared_library}:\n${shlibdeps_errors}")
  endif()
  string(REGEX REPLACE "^shlibs:Depends=" "" CPACK_DEBIAN_LIBRARY_PACKAGE_DEPENDS "${shlibdeps}")
endif()
