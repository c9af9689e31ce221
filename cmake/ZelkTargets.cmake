# How Zelk's own targets are declared: warnings, Windows defines, tests that
# run under Wine, benchmarks.
include(GoogleTest)
set(ZELK_CMAKE_DIR ${CMAKE_CURRENT_LIST_DIR})
# What the build itself runs in Python (the icon, the notices, the zip) runs
# on Debian's python3, which tools/setup installs.
find_program(ZELK_DEBIAN_PYTHON3 python3 PATHS /usr/bin NO_DEFAULT_PATH REQUIRED)

if(ZELK_TARGET_WINDOWS)
  # Every test and stand-in runs under Wine with the build's own prefix.
  configure_file(${CMAKE_SOURCE_DIR}/tools/lib/wine-run.in ${CMAKE_BINARY_DIR}/wine-run @ONLY
                 FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_BINARY_DIR}/wine-run)
else()
  option(ZELK_SANITIZE "Build the native checks with AddressSanitizer and UndefinedBehaviorSanitizer" ON)
  # tools/fuzz's build (clang): every harness a libFuzzer program, the code
  # under it instrumented for coverage. Otherwise each harness is a replay
  # program that ctest runs over its corpus.
  option(ZELK_FUZZ "Build the fuzz harnesses as libFuzzer programs (clang only)" OFF)
endif()

# Applies the project's compile settings to one of its own targets: every
# warning the project keeps to is an error, on either build. Its
# optimisation and precompiled header are chosen once every target is known
# (zelk_finish_targets, cmake/ZelkCompileCost.cmake).
function(zelk_target_settings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wshadow -Werror -Wno-missing-field-initializers)
  if(ZELK_TARGET_WINDOWS)
    # WIDL_EXPLICIT_AGGREGATE_RETURNS: mingw's Direct3D 12 headers give the
    # methods that return a struct (GetDesc) the right calling convention only
    # with it. Every target gets it, so that all share one precompiled header.
    target_compile_definitions(${target} PRIVATE UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0A00
                                                 WIDL_EXPLICIT_AGGREGATE_RETURNS)
  elseif(ZELK_SANITIZE)
    target_compile_options(${target} PRIVATE -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=all)
    # GCC's sanitizer instrumentation makes its may-be-uninitialized analysis
    # see libstdc++'s own std::function and std::regex as unset (false
    # positives, as GCC's manual warns); the Windows build keeps the warning.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
      target_compile_options(${target} PRIVATE -Wno-maybe-uninitialized)
    endif()
    target_link_options(${target} PRIVATE -fsanitize=address,undefined)
    if(ZELK_FUZZ)
      target_compile_options(${target} PRIVATE -fsanitize=fuzzer-no-link)
    endif()
  endif()
  set_property(GLOBAL APPEND PROPERTY ZELK_OWN_TARGETS ${target})
endfunction()

# zelk_add_tests(<name> SOURCES ... [LIBRARIES ...] [PROPERTIES ...] [RESOURCE_LOCKS ...])
# One GoogleTest program; every test case becomes one ctest test, run under
# Wine in the Windows build. Its main() is tests/test-main's: under CI=true a
# skipped test fails.
function(zelk_add_tests name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBRARIES;PROPERTIES;RESOURCE_LOCKS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  zelk_target_settings(${name})
  target_link_libraries(${name} PRIVATE ${ARG_LIBRARIES} GTest::gmock GTest::gtest zelk_test_main)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${ZELK_TESTS_DIR})
  if(ZELK_TARGET_WINDOWS)
    target_link_options(${name} PRIVATE -mconsole)
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 120
    NO_PRETTY_VALUES
    WORKING_DIRECTORY ${ZELK_TESTS_DIR}
    PROPERTIES TIMEOUT 300 ${ARG_PROPERTIES})
  # A list of locks does not pass through the discovery's properties (they
  # are flattened, and the later ones shift), so they are set on the
  # discovered tests once ctest has read them.
  if(ARG_RESOURCE_LOCKS)
    set(locks ${CMAKE_CURRENT_BINARY_DIR}/${name}_locks.cmake)
    file(WRITE ${locks}
      "foreach(test IN LISTS ${name}_TESTS)\n"
      "  set_tests_properties(\"\${test}\" PROPERTIES RESOURCE_LOCK \"${ARG_RESOURCE_LOCKS}\")\n"
      "endforeach()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${locks})
  endif()
endfunction()

# zelk_use_shared_testdata(<target>)
# Gives a test program the folder of the shared public test suites as the
# text macro ZELK_SHARED_TESTDATA, a Windows path (Wine's Z: drive) in the
# Windows build.
function(zelk_use_shared_testdata target)
  cmake_path(ABSOLUTE_PATH ZELK_SHARED_TESTDATA NORMALIZE OUTPUT_VARIABLE folder)
  string(REGEX REPLACE "/$" "" folder "${folder}")
  if(ZELK_TARGET_WINDOWS)
    string(REPLACE "/" "\\\\" folder "Z:${folder}")
  endif()
  target_compile_definitions(${target} PRIVATE "ZELK_SHARED_TESTDATA=\"${folder}\"")
endfunction()

# zelk_add_benchmark(<name> SOURCES ... [LIBRARIES ...])
# A Google Benchmark program, built with everything else and run by hand
# (build/wine-run build/benchmarks/<name>.exe); never part of ctest's pass or fail.
function(zelk_add_benchmark name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBRARIES" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  zelk_target_settings(${name})
  target_link_libraries(${name} PRIVATE ${ARG_LIBRARIES} benchmark::benchmark benchmark::benchmark_main)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/benchmarks)
  if(ZELK_TARGET_WINDOWS)
    target_link_libraries(${name} PRIVATE shlwapi)
  endif()
endfunction()

# zelk_embed_file(<target> <name> <file>)
# Links the bytes of <file> into <target> as constant data, read through
# `std::string_view zelk::embedded::<name>()` (declared by whoever uses it).
# The bytes are taken when the target is built (a file made by an earlier
# build step is fine), and the target is rebuilt whenever the file changes.
function(zelk_embed_file target name file)
  set(source ${CMAKE_CURRENT_BINARY_DIR}/embedded/${name}.cpp)
  if(ZELK_TARGET_WINDOWS)
    set(section ".section .rdata,\\\"dr\\\"")
  else()
    set(section ".section .rodata")
  endif()
  file(CONFIGURE OUTPUT ${source} CONTENT [=[
// Written by zelk_embed_file: the bytes of @file@.
#include <cstdint>
#include <string_view>

asm("@section@\n"
    ".balign 16\n"
    ".globl zelk_embedded_@name@_bytes\n"
    "zelk_embedded_@name@_bytes:\n"
    ".incbin \"@file@\"\n"
    "zelk_embedded_@name@_end:\n"
    ".balign 8\n"
    ".globl zelk_embedded_@name@_size\n"
    "zelk_embedded_@name@_size:\n"
    ".quad zelk_embedded_@name@_end - zelk_embedded_@name@_bytes\n"
    ".text\n");

extern "C" const char zelk_embedded_@name@_bytes[];
extern "C" const std::uint64_t zelk_embedded_@name@_size;

namespace zelk::embedded {

std::string_view @name@() {
    return {zelk_embedded_@name@_bytes, static_cast<std::size_t>(zelk_embedded_@name@_size)};
}

}  // namespace zelk::embedded
]=] @ONLY)
  target_sources(${target} PRIVATE ${source})
  set_source_files_properties(${source} PROPERTIES OBJECT_DEPENDS ${file})
endfunction()

# zelk_add_fuzz_target(<name> SOURCES ... [LIBRARIES ...] [DICTIONARY file]
#                      [SHARED_SEEDS folder-or-file ...])
# A libFuzzer harness (one file, LLVMFuzzerTestOneInput through
# ZELK_FUZZ_TARGET) of the native build. Its corpus is the folder
# fuzz-corpus/<name> beside the harness (the project's own inputs and every minimised
# finding) and the SHARED_SEEDS, paths under the shared public test data
# read where they lie. In the GCC build the harness is a replay program and
# ctest runs the whole corpus through it once (Fuzz.<name>); in tools/fuzz's
# clang build (ZELK_FUZZ) it is a libFuzzer program. Both land in
# <build>/fuzz, and <build>/fuzz/targets.txt lists every target for
# tools/fuzz: name, program, dictionary, corpus folders.
function(zelk_add_fuzz_target name)
  if(ZELK_TARGET_WINDOWS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "DICTIONARY" "SOURCES;LIBRARIES;SHARED_SEEDS" ${ARGN})
  set(program fuzz_${name})
  add_executable(${program} ${ARG_SOURCES})
  zelk_target_settings(${program})
  target_link_libraries(${program} PRIVATE ${ARG_LIBRARIES} zelk_fuzz_input)
  set_target_properties(${program} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)

  list(GET ARG_SOURCES 0 harness)
  cmake_path(ABSOLUTE_PATH harness BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR})
  cmake_path(GET harness PARENT_PATH harness_folder)
  set(corpus ${harness_folder}/fuzz-corpus/${name})
  if(NOT IS_DIRECTORY ${corpus})
    message(FATAL_ERROR "fuzz target ${name} has no corpus folder ${corpus}")
  endif()
  set(folders ${corpus})
  foreach(seed IN LISTS ARG_SHARED_SEEDS)
    cmake_path(ABSOLUTE_PATH seed BASE_DIRECTORY ${ZELK_SHARED_TESTDATA} NORMALIZE OUTPUT_VARIABLE seed_path)
    list(APPEND folders ${seed_path})
  endforeach()
  set(dictionary "")
  if(ARG_DICTIONARY)
    cmake_path(ABSOLUTE_PATH ARG_DICTIONARY BASE_DIRECTORY ${CMAKE_SOURCE_DIR}/tests/fuzz/dictionaries
               OUTPUT_VARIABLE dictionary)
  endif()

  if(ZELK_FUZZ)
    target_link_options(${program} PRIVATE -fsanitize=fuzzer)
  else()
    target_link_libraries(${program} PRIVATE zelk_fuzz_replay_main)
    add_test(NAME Fuzz.${name} COMMAND ${program} ${folders})
  endif()
  list(JOIN folders "|" folder_list)
  set_property(GLOBAL APPEND PROPERTY ZELK_FUZZ_TARGETS "${name}\t${program}\t${dictionary}\t${folder_list}")
endfunction()

# Writes <build>/fuzz/targets.txt; called once, after every folder.
function(zelk_write_fuzz_target_list)
  get_property(targets GLOBAL PROPERTY ZELK_FUZZ_TARGETS)
  list(SORT targets)
  list(JOIN targets "\n" lines)
  file(WRITE ${CMAKE_BINARY_DIR}/fuzz/targets.txt "${lines}\n")
endfunction()

# zelk_version_resource(<target> FILE_NAME <name> DESCRIPTION <text> [MANIFEST <file>] [ICON <file>])
# Windows' conventions for a program that players meet: a version resource
# with the product's one version (project(zelk VERSION)), and for the
# launcher its application manifest and icon.
function(zelk_version_resource target)
  cmake_parse_arguments(ARG "" "FILE_NAME;DESCRIPTION;MANIFEST;ICON" "" ${ARGN})
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "SHARED_LIBRARY")
    set(ZELK_FILE_TYPE VFT_DLL)
  else()
    set(ZELK_FILE_TYPE VFT_APP)
  endif()
  set(ZELK_FILE_NAME ${ARG_FILE_NAME})
  set(ZELK_FILE_DESCRIPTION ${ARG_DESCRIPTION})
  cmake_path(GET ARG_FILE_NAME STEM ZELK_INTERNAL_NAME)
  set(ZELK_EXTRA_RESOURCES "")
  set(depends "")
  if(ARG_MANIFEST)
    # 1 is the manifest Windows reads when it starts the program; 24 is RT_MANIFEST.
    string(APPEND ZELK_EXTRA_RESOURCES "1 24 \"${ARG_MANIFEST}\"\n")
    list(APPEND depends ${ARG_MANIFEST})
  endif()
  if(ARG_ICON)
    # The first icon group is the one Explorer shows for the program.
    string(APPEND ZELK_EXTRA_RESOURCES "1 ICON \"${ARG_ICON}\"\n")
    list(APPEND depends ${ARG_ICON})
    target_sources(${target} PRIVATE ${ARG_ICON})
  endif()
  set(resource_script ${CMAKE_CURRENT_BINARY_DIR}/resources/${target}.rc)
  configure_file(${ZELK_CMAKE_DIR}/product_resources.rc.in ${resource_script} @ONLY)
  target_sources(${target} PRIVATE ${resource_script})
  # windres names no dependency of its own: the manifest and icon are named here.
  set_source_files_properties(${resource_script} TARGET_DIRECTORY ${target} PROPERTIES OBJECT_DEPENDS "${depends}")
endfunction()

# Signed products, for a release (tools/package --sign; tools/build always
# sets both empty, so every other build is unsigned and keeps its
# reproducible bytes): the Authenticode certificate, whose password the build
# takes from the environment variable ZELK_SIGNING_PASSWORD, and the RFC 3161
# timestamp server, asked only when one is named.
set(ZELK_SIGNING_CERTIFICATE "" CACHE FILEPATH "PKCS#12 file to sign the products with (tools/package --sign)")
set(ZELK_SIGNING_TIMESTAMP_URL "" CACHE STRING "RFC 3161 timestamp server for the signatures, if any")

# zelk_product(<target>)
# A program shipped to players (build/bin): no symbol table, and a link map,
# from which the build names the third-party code inside the products
# (packaging/, THIRD-PARTY-NOTICES.txt). With ZELK_SIGNING_CERTIFICATE it is
# signed as the last step of its link, before anything takes its bytes (the
# launcher embeds the signed host, the zip the signed launcher).
function(zelk_product target)
  set(map ${ZELK_LINK_MAPS_DIR}/${target}.map)
  target_link_options(${target} PRIVATE -s "-Wl,-Map=${map}")
  set_property(GLOBAL APPEND PROPERTY ZELK_PRODUCTS ${target})
  if(ZELK_SIGNING_CERTIFICATE)
    add_custom_command(TARGET ${target} POST_BUILD
      COMMAND ${CMAKE_SOURCE_DIR}/tools/lib/sign-product ${ZELK_SIGNING_CERTIFICATE} "${ZELK_SIGNING_TIMESTAMP_URL}"
              $<TARGET_FILE:${target}>
      COMMENT "Signing $<TARGET_FILE_NAME:${target}>"
      VERBATIM)
    # A renewed certificate signs again.
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${ZELK_SIGNING_CERTIFICATE})
  endif()
endfunction()
