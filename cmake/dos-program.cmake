# VERLIX.COM for MS-DOS (a build with cmake/dos-com.cmake): the program,
# checked to fit a .COM as it is linked, the zip that carries it, and its
# test in DOSBox.
set_target_properties(verlix PROPERTIES OUTPUT_NAME VERLIX SUFFIX .COM
  LINK_DEPENDS ${PROJECT_SOURCE_DIR}/src/platform/dos/com.ld)
# Code for one fixed address, as a .COM is loaded.
set_target_properties(verlix_objects PROPERTIES POSITION_INDEPENDENT_CODE OFF)

# verlix-VERSION-dos.zip: VERLIX.COM, README.TXT and LICENSE.TXT, the
# texts with CR LF line ends.
configure_file(${PROJECT_SOURCE_DIR}/doc/dos-readme.txt ${PROJECT_BINARY_DIR}/dos/README.TXT
  @ONLY NEWLINE_STYLE CRLF)
configure_file(${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_BINARY_DIR}/dos/LICENSE.TXT
  @ONLY NEWLINE_STYLE CRLF)
set(verlix_dos_zip ${PROJECT_BINARY_DIR}/verlix-${PROJECT_VERSION}-dos.zip)
add_custom_command(OUTPUT ${verlix_dos_zip}
  COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:verlix> ${PROJECT_BINARY_DIR}/dos/VERLIX.COM
  COMMAND ${CMAKE_COMMAND} -E chdir ${PROJECT_BINARY_DIR}/dos
          ${CMAKE_COMMAND} -E tar cf ${verlix_dos_zip} --format=zip VERLIX.COM README.TXT LICENSE.TXT
  DEPENDS verlix ${PROJECT_BINARY_DIR}/dos/README.TXT ${PROJECT_BINARY_DIR}/dos/LICENSE.TXT
  COMMENT "Packing verlix-${PROJECT_VERSION}-dos.zip")
add_custom_target(dos_zip ALL DEPENDS ${verlix_dos_zip})

include(CTest)
if(BUILD_TESTING)
  add_subdirectory(tests/dos)
endif()
