# Every C and C++ compile goes through ccache (Debian's, installed by
# tools/setup) when it is installed. Its cache is ccache's own folder outside
# the repository (~/.cache/ccache, or $CCACHE_DIR), like the dependency
# cache, so a clean clone on the same machine compiles almost nothing again,
# whichever folder it is in: the launcher (tools/lib/ccache-launch.in) hands
# paths under the checkout to the compiler relative to the build folder, and
# the build folder itself is mapped away from the debug information.
option(ZELK_COMPILER_CACHE "Compile through ccache when it is installed" ON)
if(ZELK_COMPILER_CACHE)
  find_program(ZELK_CCACHE_PROGRAM ccache)
endif()
if(ZELK_COMPILER_CACHE AND ZELK_CCACHE_PROGRAM)
  configure_file(${CMAKE_SOURCE_DIR}/tools/lib/ccache-launch.in ${CMAKE_BINARY_DIR}/ccache-launch @ONLY
                 FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  foreach(language C CXX)
    # A plain ccache named from outside (CMAKE_CXX_COMPILER_LAUNCHER=ccache)
    # gives way to the launcher with the settings; any other launcher stays.
    if(NOT CMAKE_${language}_COMPILER_LAUNCHER OR CMAKE_${language}_COMPILER_LAUNCHER MATCHES "ccache$")
      set(CMAKE_${language}_COMPILER_LAUNCHER ${CMAKE_BINARY_DIR}/ccache-launch)
    endif()
  endforeach()
  # The build folder is the compiler's working folder, which the debug
  # information records: the same text from every checkout.
  add_compile_options("$<$<COMPILE_LANGUAGE:C,CXX>:-fdebug-prefix-map=${CMAKE_BINARY_DIR}=.>")
endif()
