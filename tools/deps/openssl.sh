# OpenSSL 3 (static libcrypto and libssl) for the target, from Debian's
# openssl source package: SHA-256, Ed25519, the random source and TLS.
DEP_NAME=openssl
DEP_CMAKE_VAR=ZELK_OPENSSL_ROOT
DEP_ORIGIN="source-package:openssl"

#
# The folders OpenSSL compiles in as text (OPENSSLDIR, MODULESDIR, ENGINESDIR)
# are never used here (no configuration file, no modules, no engines), but
# they land in every program built with it: they name a fixed folder instead
# of this cache, and the build date is the one of Debian's changelog, so the
# same sources give the same bytes wherever they are built.
dep_build() {
    local source=$1 prefix=$2
    cd "$source"
    SOURCE_DATE_EPOCH=$(dpkg-parsechangelog -l debian/changelog -S Timestamp)
    export SOURCE_DATE_EPOCH
    ./Configure mingw64 no-shared no-tests no-module no-legacy no-engine no-dso \
        --cross-compile-prefix=x86_64-w64-mingw32- \
        CC=gcc-posix CXX=g++-posix \
        --prefix=/zelk-openssl --openssldir=/zelk-openssl/ssl --libdir=lib
    make -j "$ZELK_JOBS" build_libs
    make DESTDIR="$PWD/staged" install_dev
    cp -a staged/zelk-openssl/. "$prefix/"
}
