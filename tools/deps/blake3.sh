# The official BLAKE3 C implementation, as Debian's librust-blake3-dev ships
# it (its c/ folder): the portable code, the SSE2, SSE4.1, AVX2 and AVX-512
# code in GNU assembly for Windows, and the run-time dispatch. Copied into a
# prefix of its own, keyed by the package's version, so the build never
# depends on the registry folder's versioned name; CMake compiles it for the
# target (libraries/title-digest).
DEP_NAME=blake3
DEP_CMAKE_VAR=ZELK_BLAKE3_ROOT
DEP_ORIGIN="installed:librust-blake3-dev"

dep_build() {
    local prefix=$2 header
    header=$(dpkg -L librust-blake3-dev | grep '/c/blake3\.h$' | head -1)
    [ -n "$header" ] || zelk_die "librust-blake3-dev ships no c/blake3.h"
    local source
    source=$(dirname "$header")
    mkdir -p "$prefix/c"
    cp "$source"/blake3.h "$source"/blake3_impl.h "$source"/blake3.c "$source"/blake3_dispatch.c \
        "$source"/blake3_portable.c "$source"/*_x86-64_windows_gnu.S "$prefix/c/"
    cp "$source"/../LICENSE* "$prefix/" 2>/dev/null || true
}
