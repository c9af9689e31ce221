#include "zelk/openssl/setup.h"

#include <openssl/crypto.h>
#include <openssl/ssl.h>

#include <mutex>

namespace zelk::openssl {

void initialise_without_config_file() {
    static std::once_flag once;
    // The first initialisation decides for the whole process: once it has
    // run without the config file, later requests to load one do nothing.
    std::call_once(once, [] {
        OPENSSL_init_crypto(OPENSSL_INIT_NO_LOAD_CONFIG, nullptr);
        OPENSSL_init_ssl(OPENSSL_INIT_NO_LOAD_CONFIG, nullptr);
    });
}

}  // namespace zelk::openssl
