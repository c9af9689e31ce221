# vkd3d's triangle demo on Direct3D 12, from Debian's vkd3d source package:
# a program nobody here wrote, which the overlay tests start with the host
# loaded into it. It is built against mingw's own d3d12.h and dxgi1_4.h,
# through three one-line headers in place of vkd3d's. A test program only:
# never shipped, never linked into a product.
DEP_NAME=vkd3d-triangle-demo
DEP_CMAKE_VAR=ZELK_VKD3D_TRIANGLE_DEMO_ROOT
DEP_ORIGIN="source-package:vkd3d"

dep_build() {
    local source=$1 prefix=$2 include=$PWD/include
    mkdir -p "$prefix/bin" "$include"
    echo '#include <windows.h>' >"$include/vkd3d_windows.h"
    echo '#include <d3d12.h>' >"$include/vkd3d_d3d12.h"
    echo '#include <dxgi1_4.h>' >"$include/vkd3d_dxgi1_4.h"
    x86_64-w64-mingw32-gcc-posix -O1 -municode -w -I"$include" -I"$source/demos" "$source/demos/triangle.c" \
        -o "$prefix/bin/triangle.exe" -static -ld3d12 -ldxgi -luser32 -lgdi32 -lm
}
