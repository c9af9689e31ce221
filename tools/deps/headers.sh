# The header-only nlohmann-json, taken from its Debian -dev package. Copied
# into a prefix of its own because the cross compiler must never see the
# rest of the build machine's /usr/include.
DEP_NAME=headers
DEP_CMAKE_VAR=ZELK_HEADERS_ROOT
DEP_ORIGIN="installed:nlohmann-json3-dev"

dep_build() {
    local prefix=$2
    mkdir -p "$prefix/include"
    cp -a /usr/include/nlohmann "$prefix/include/"
}
