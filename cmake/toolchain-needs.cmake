# For the toolchain files: what a build for another system needs of this
# machine is checked as the configure starts, and a missing piece stops it
# with one line that names the Debian package to install, rather than with
# an error deep in the build. (The leading space keeps CMake from wrapping
# the line.) A try-compile reads the toolchain file again, and checks
# nothing: the configure that starts it has.
get_property(verlix_in_try_compile GLOBAL PROPERTY IN_TRY_COMPILE)

# A program found on PATH.
function(verlix_needs_program program package)
  if(verlix_in_try_compile)
    return()
  endif()
  find_program(found ${program} NO_CACHE)
  if(NOT found)
    message(FATAL_ERROR " ${program} not found: apt-get install ${package}")
  endif()
endfunction()

# A file, by its name relative to a folder, or to any folder that matches
# a pattern with *.
function(verlix_needs_file file folder package)
  if(verlix_in_try_compile)
    return()
  endif()
  file(GLOB folders LIST_DIRECTORIES true ${folder})
  find_file(found ${file} PATHS ${folders} NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH NO_CACHE)
  if(NOT found)
    message(FATAL_ERROR " ${file} not found in ${folder}: apt-get install ${package}")
  endif()
endfunction()
