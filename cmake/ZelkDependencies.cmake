# The libraries Zelk builds on, as imported targets. In the Windows build
# they come from the dependency cache that tools/setup fills (its entries are
# listed in ZELK_DEPS_FILE); the native build uses Debian's own packages.

set(ZELK_DEPS_FILE "${CMAKE_BINARY_DIR}/zelk-deps.cmake" CACHE FILEPATH "Dependency cache entries written by tools/setup")

add_library(zelk_headers INTERFACE)
# fmt is used header-only: one less library to build for the target.
target_compile_definitions(zelk_headers INTERFACE FMT_HEADER_ONLY=1)

if(ZELK_TARGET_WINDOWS)
  if(NOT EXISTS "${ZELK_DEPS_FILE}")
    message(FATAL_ERROR "${ZELK_DEPS_FILE} is missing: run tools/setup (or tools/build) first.")
  endif()
  include("${ZELK_DEPS_FILE}")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${ZELK_DEPS_FILE}")
  include(${CMAKE_CURRENT_LIST_DIR}/ZelkReproducible.cmake)

  target_include_directories(zelk_headers SYSTEM INTERFACE "${ZELK_HEADERS_ROOT}/include")

  # OpenSSL 3, static: SHA-256, Ed25519, the random source and TLS.
  add_library(zelk_openssl INTERFACE)
  target_include_directories(zelk_openssl SYSTEM INTERFACE "${ZELK_OPENSSL_ROOT}/include")
  target_link_libraries(zelk_openssl INTERFACE
    "${ZELK_OPENSSL_ROOT}/lib/libssl.a" "${ZELK_OPENSSL_ROOT}/lib/libcrypto.a" ws2_32 crypt32 bcrypt user32 advapi32)

  # Dear ImGui with its Win32 and OpenGL 3 back ends, compiled here from the
  # sources that the dependency cache took from Debian's imgui package.
  set(zelk_imgui_src "${ZELK_IMGUI_ROOT}/src")
  add_library(zelk_imgui STATIC
    ${zelk_imgui_src}/imgui.cpp ${zelk_imgui_src}/imgui_draw.cpp ${zelk_imgui_src}/imgui_tables.cpp
    ${zelk_imgui_src}/imgui_widgets.cpp
    ${zelk_imgui_src}/backends/imgui_impl_win32.cpp ${zelk_imgui_src}/backends/imgui_impl_opengl3.cpp)
  target_include_directories(zelk_imgui SYSTEM PUBLIC ${zelk_imgui_src} ${zelk_imgui_src}/backends)
  target_compile_definitions(zelk_imgui PUBLIC IMGUI_DISABLE_OBSOLETE_FUNCTIONS PRIVATE UNICODE _UNICODE)
  target_compile_options(zelk_imgui PRIVATE -w)
  target_link_libraries(zelk_imgui PUBLIC opengl32 gdi32 dwmapi imm32 user32)

  # libcurl, static, HTTP and HTTPS only, over that OpenSSL: the release
  # client's HTTPS.
  add_library(zelk_curl INTERFACE)
  target_include_directories(zelk_curl SYSTEM INTERFACE "${ZELK_CURL_ROOT}/include")
  target_compile_definitions(zelk_curl INTERFACE CURL_STATICLIB)
  target_link_libraries(zelk_curl INTERFACE "${ZELK_CURL_ROOT}/lib/libcurl.a" zelk_openssl winmm ws2_32)

  find_package(GTest CONFIG REQUIRED PATHS "${ZELK_GOOGLETEST_ROOT}" NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
  find_package(benchmark CONFIG REQUIRED PATHS "${ZELK_BENCHMARK_ROOT}" NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
else()
  # Debian's libssl-dev: the signature and digest code under the sanitizers.
  find_package(OpenSSL 3 REQUIRED)
  add_library(zelk_openssl INTERFACE)
  target_link_libraries(zelk_openssl INTERFACE OpenSSL::SSL OpenSSL::Crypto)

  find_package(GTest REQUIRED)
  find_package(benchmark REQUIRED)
endif()
