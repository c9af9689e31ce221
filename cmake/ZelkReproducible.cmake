# The same bytes from the same sources, wherever the checkout and the
# dependency cache lie: every path the compiler could write into a binary
# (__FILE__, debug information) is named relative to its root, and no link
# writes the time into a PE header. Included by ZelkDependencies.cmake once
# the dependency cache's entries are known, before any target is declared.

# Under the build folder, which usually lies inside the checkout, the last
# matching map wins: the build folder's comes after the checkout's.
set(zelk_compilers "$<COMPILE_LANGUAGE:C,CXX,ASM>")
add_compile_options(
  "$<${zelk_compilers}:-ffile-prefix-map=${CMAKE_SOURCE_DIR}=.>"
  "$<${zelk_compilers}:-ffile-prefix-map=${CMAKE_BINARY_DIR}=build>")

# Sources compiled from the dependency cache (Dear ImGui, BLAKE3) are named
# after their entry, without the cache's place, version or recipe hash.
get_cmake_property(zelk_variables VARIABLES)
foreach(variable IN LISTS zelk_variables)
  if(variable MATCHES "^ZELK_.+_ROOT$")
    cmake_path(GET ${variable} PARENT_PATH entry_folder)
    cmake_path(GET entry_folder FILENAME entry_name)
    add_compile_options("$<${zelk_compilers}:-ffile-prefix-map=${${variable}}=deps/${entry_name}>")
  endif()
endforeach()

add_link_options(-Wl,--no-insert-timestamp)
