# What keeps compiling cheap, applied by zelk_finish_targets() at the end of
# the top-level CMakeLists.txt, once every target and its links are known.
#
# Optimisation: the products (what lands in build/bin) and the benchmarks
# (which measure the products' code), with everything they link, keep the
# release optimisation. Every other target of ours is test code (test
# programs, their support, stand-ins, probes) and is compiled at
# ZELK_TEST_CODE_OPTIMISATION, which compiles much faster and runs the same
# checks. In the native build everything is test code.
#
# Precompiled headers: a few shared ones, each made once by a target of its
# own and reused by every target of ours compiled with the same flags (GCC
# takes a precompiled header only with the flags it was made with, and mixing
# optimisation levels is known to crash it). Each holds what nearly every unit
# of its targets parses: the standard strings, containers and <filesystem>;
# GoogleTest for targets that compile against it; <windows.h> for targets
# that compile against the Windows boundary (zelk_platform), never for code
# that needs no OS. nlohmann-json and fmt stay out: loading a precompiled
# header costs every unit of a target time in proportion to its size, and
# json's costs more than it saves when, as here, a third of the units include
# it. A unit that must see something before those headers (a macro set before
# <windows.h>) opts out with the source property SKIP_PRECOMPILE_HEADERS.

set(ZELK_TEST_CODE_OPTIMISATION -O1)
# GCC 12 at -O1 sees sizes inside libstdc++'s and mingw's own string copies
# (std::string's operator+, wmemcpy) that are not there, and reports the
# copies as out of bounds, overflowing or over-reading; with warnings as
# errors those false alarms would stop the build. Test code leaves these
# three warnings out; the products, at their own optimisation, keep them.
# They are GCC's alone: clang (tools/fuzz) knows no -Wstringop-* and, with
# warnings as errors, refuses an unknown warning option, while its own
# -Warray-bounds raises no such false alarm and stays on.
set(ZELK_TEST_CODE_WARNINGS "")
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  set(ZELK_TEST_CODE_WARNINGS -Wno-array-bounds -Wno-stringop-overflow -Wno-stringop-overread)
endif()

# Every target that <target> reaches. LINK: everything linked into it,
# private links of its libraries included. COMPILE: the targets whose usage
# requirements (headers, defines) its compiles see.
function(zelk_reached_targets target mode out_var)
  set(reached "")
  set(pending ${target})
  while(pending)
    list(POP_FRONT pending current)
    get_target_property(aliased ${current} ALIASED_TARGET)
    if(aliased)
      set(current ${aliased})
    endif()
    if(current IN_LIST reached)
      continue()
    endif()
    list(APPEND reached ${current})
    get_target_property(type ${current} TYPE)
    get_target_property(imported ${current} IMPORTED)
    set(links "")
    # A target's own links count for what it links and what it compiles
    # against; for what it passes on only its interface counts.
    if((current STREQUAL target OR mode STREQUAL LINK) AND NOT imported AND NOT type STREQUAL INTERFACE_LIBRARY)
      get_target_property(links ${current} LINK_LIBRARIES)
    endif()
    get_target_property(interface_links ${current} INTERFACE_LINK_LIBRARIES)
    foreach(link IN LISTS links interface_links)
      if(link MATCHES "^\\$<LINK_ONLY:(.+)>$")
        if(NOT mode STREQUAL LINK)
          continue()
        endif()
        set(link ${CMAKE_MATCH_1})
      endif()
      if(TARGET "${link}")
        list(APPEND pending ${link})
      endif()
    endforeach()
  endwhile()
  set(${out_var} ${reached} PARENT_SCOPE)
endfunction()

# The name of the target that makes the shared precompiled header for one set
# of flags.
function(zelk_precompiled_header_maker out_var test_code windows googletest)
  set(name zelk_precompiled)
  if(windows)
    string(APPEND name _windows)
  endif()
  if(googletest)
    string(APPEND name _googletest)
  endif()
  if(test_code)
    string(APPEND name _test_code)
  endif()
  set(${out_var} ${name} PARENT_SCOPE)
endfunction()

# The makers are declared here, in the top-level folder before any other, so
# that CMake knows their headers when it writes the targets that reuse them.
# A maker that no target reuses is never built.
foreach(test_code OFF ON)
  foreach(windows OFF ${ZELK_TARGET_WINDOWS})
    foreach(googletest OFF ON)
      zelk_precompiled_header_maker(name ${test_code} ${windows} ${googletest})
      if(TARGET ${name})
        continue()
      endif()
      # CMake makes a precompiled header only for a target with a unit that
      # uses it: an empty one.
      set(source ${CMAKE_BINARY_DIR}/precompiled/${name}.cpp)
      file(CONFIGURE OUTPUT ${source} CONTENT "// The precompiled header ${name} is made for this empty unit.\n")
      add_library(${name} OBJECT EXCLUDE_FROM_ALL ${source})
      zelk_target_settings(${name})
      set(headers <string> <string_view> <vector> <optional> <expected> <algorithm> <filesystem>)
      if(windows)
        list(PREPEND headers <windows.h>)
      endif()
      if(googletest)
        list(APPEND headers <gtest/gtest.h>)
        target_link_libraries(${name} PRIVATE GTest::gtest)
      endif()
      if(test_code)
        target_compile_options(${name} PRIVATE ${ZELK_TEST_CODE_OPTIMISATION} ${ZELK_TEST_CODE_WARNINGS})
      endif()
      # clang checks the time stamps a precompiled header records against
      # its headers' files, which a fresh checkout or a cached header never
      # matches; GCC records none.
      if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
        target_compile_options(${name} PRIVATE "SHELL:-Xclang -fno-pch-timestamp")
      endif()
      list(TRANSFORM headers REPLACE ">$" "$<ANGLE-R>")
      list(TRANSFORM headers PREPEND "$<$<COMPILE_LANGUAGE:CXX>:")
      list(TRANSFORM headers APPEND ">")
      target_precompile_headers(${name} PRIVATE ${headers})
    endforeach()
  endforeach()
endforeach()
# They take the project's compile settings, but are no targets to finish.
set_property(GLOBAL PROPERTY ZELK_OWN_TARGETS "")

function(zelk_finish_targets)
  get_property(targets GLOBAL PROPERTY ZELK_OWN_TARGETS)
  set(optimised "")
  foreach(target IN LISTS targets)
    get_target_property(folder ${target} RUNTIME_OUTPUT_DIRECTORY)
    if(ZELK_TARGET_WINDOWS AND (folder STREQUAL ZELK_PRODUCTS_DIR OR folder STREQUAL "${CMAKE_BINARY_DIR}/benchmarks"))
      zelk_reached_targets(${target} LINK linked)
      list(APPEND optimised ${linked})
    endif()
  endforeach()

  foreach(target IN LISTS targets)
    set(test_code OFF)
    if(NOT target IN_LIST optimised)
      set(test_code ON)
      target_compile_options(${target} PRIVATE ${ZELK_TEST_CODE_OPTIMISATION} ${ZELK_TEST_CODE_WARNINGS})
    endif()

    get_target_property(sources ${target} SOURCES)
    set(c_sources ${sources})
    list(FILTER sources INCLUDE REGEX "\\.cpp$")
    list(FILTER c_sources INCLUDE REGEX "\\.c$")
    # The shared headers are C++ only, and CMake gives a target one for each
    # language it compiles: targets with C units go without.
    if(NOT sources OR c_sources)
      continue()
    endif()
    zelk_reached_targets(${target} COMPILE seen)
    set(windows OFF)
    if(TARGET zelk_platform AND zelk_platform IN_LIST seen)
      set(windows ON)
    endif()
    set(googletest OFF)
    foreach(candidate GTest::gtest GTest::gmock)
      if(TARGET ${candidate})
        get_target_property(aliased ${candidate} ALIASED_TARGET)
        if(candidate IN_LIST seen OR (aliased AND aliased IN_LIST seen))
          set(googletest ON)
        endif()
      endif()
    endforeach()
    zelk_precompiled_header_maker(maker ${test_code} ${windows} ${googletest})
    target_precompile_headers(${target} REUSE_FROM ${maker})
  endforeach()
endfunction()
