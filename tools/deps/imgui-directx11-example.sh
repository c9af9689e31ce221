# Dear ImGui's own Win32 + DirectX 11 example program, built as it ships in
# Debian's imgui source package (the version the project's Dear ImGui comes
# from): a program nobody here wrote, which the overlay tests start with the
# host loaded into it. A test program only: never shipped, never linked into
# a product.
DEP_NAME=imgui-directx11-example
DEP_CMAKE_VAR=ZELK_IMGUI_DIRECTX11_EXAMPLE_ROOT
DEP_ORIGIN="source-package:imgui"

dep_build() {
    local source=$1 prefix=$2 objects=$PWD/objects
    mkdir -p "$prefix/bin" "$objects"
    # One compile a unit, ZELK_JOBS at a time, then the link.
    (cd "$source" && printf '%s\n' examples/example_win32_directx11/main.cpp imgui*.cpp \
        backends/imgui_impl_win32.cpp backends/imgui_impl_dx11.cpp |
        xargs -P "$ZELK_JOBS" -I{} sh -c 'x86_64-w64-mingw32-g++-posix -O1 -std=c++17 -w -I. -Ibackends -c "$1" \
            -o "$2/$(basename "$1" .cpp).o"' _ {} "$objects")
    x86_64-w64-mingw32-g++-posix "$objects"/*.o -o "$prefix/bin/example_win32_directx11.exe" \
        -static -ld3d11 -ld3dcompiler -ldxgi -lgdi32 -ldwmapi
}
