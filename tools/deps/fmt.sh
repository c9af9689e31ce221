# fmt as its compiled library (static) for the target, from Debian's fmtlib
# source package (that of libfmt-dev): the formatting code is compiled once here instead of in
# every unit that formats a message.
DEP_NAME=fmt
DEP_CMAKE_VAR=ZELK_FMT_ROOT
DEP_ORIGIN="source-package:fmtlib"

dep_build() {
    local source=$1 prefix=$2
    cmake -S "$source" -B build -G Ninja \
        -DCMAKE_TOOLCHAIN_FILE="$ZELK_ROOT/cmake/mingw-w64-x86_64.cmake" \
        -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_INSTALL_PREFIX="$prefix" \
        -DBUILD_SHARED_LIBS=OFF -DFMT_DOC=OFF -DFMT_TEST=OFF -DFMT_FUZZ=OFF -DFMT_INSTALL=ON
    cmake --build build -j "$ZELK_JOBS"
    cmake --install build
}
