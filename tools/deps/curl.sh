# libcurl (static, HTTP and HTTPS only) for the target, from Debian's curl
# source package, over the OpenSSL of tools/deps/openssl.sh: the HTTPS client
# of the release update check.
#
# Everything that could make the client read a file of the user's PC or of
# the build machine is switched off: no CA bundle or CA path compiled in (the
# launcher hands its roots over as a blob), no .netrc, no OpenSSL config
# file, no cookie, HSTS or alt-svc stores. Its source paths are compiled in
# relative to the source package (-ffile-prefix-map), not to this cache.
DEP_NAME=curl
DEP_CMAKE_VAR=ZELK_CURL_ROOT
DEP_ORIGIN="source-package:curl"

dep_build() {
    local source=$1 prefix=$2 openssl
    openssl=$(zelk_build_dependency "$ZELK_ROOT/tools/deps/openssl.sh")
    openssl=${openssl#*=}
    cmake -S "$source" -B build -G Ninja \
        -DCMAKE_TOOLCHAIN_FILE="$ZELK_ROOT/cmake/mingw-w64-x86_64.cmake" \
        -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_INSTALL_PREFIX="$prefix" \
        -DCMAKE_C_FLAGS="-ffile-prefix-map=$source=curl" \
        -DBUILD_SHARED_LIBS=OFF -DBUILD_CURL_EXE=OFF -DBUILD_TESTING=OFF -DENABLE_MANUAL=OFF \
        -DPICKY_COMPILER=OFF \
        -DHTTP_ONLY=ON \
        -DCURL_USE_OPENSSL=ON -DCURL_USE_SCHANNEL=OFF -DCURL_WINDOWS_SSPI=OFF \
        -DOPENSSL_INCLUDE_DIR="$openssl/include" \
        -DSSL_EAY="$openssl/lib/libssl.a" -DLIB_EAY="$openssl/lib/libcrypto.a" \
        -DCURL_DISABLE_OPENSSL_AUTO_LOAD_CONFIG=ON \
        -DCURL_CA_BUNDLE=none -DCURL_CA_PATH=none -DCURL_CA_FALLBACK=OFF \
        -DCURL_DISABLE_NETRC=ON -DCURL_DISABLE_COOKIES=ON -DCURL_DISABLE_HSTS=ON -DCURL_DISABLE_ALTSVC=ON \
        -DCURL_DISABLE_HTTP_AUTH=ON -DCURL_DISABLE_NTLM=ON -DCURL_DISABLE_CRYPTO_AUTH=ON \
        -DCURL_DISABLE_DOH=ON -DCURL_DISABLE_MIME=ON \
        -DCURL_ZLIB=OFF -DCURL_BROTLI=OFF -DCURL_ZSTD=OFF -DUSE_NGHTTP2=OFF \
        -DUSE_LIBIDN2=OFF -DUSE_WIN32_IDN=OFF -DCURL_USE_LIBPSL=OFF \
        -DCURL_USE_LIBSSH2=OFF -DCURL_USE_LIBSSH=OFF -DCURL_USE_GSSAPI=OFF \
        -DENABLE_UNIX_SOCKETS=OFF -DENABLE_THREADED_RESOLVER=ON
    cmake --build build -j "$ZELK_JOBS"
    cmake --install build
}
