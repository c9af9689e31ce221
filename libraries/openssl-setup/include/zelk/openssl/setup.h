#pragma once

namespace zelk::openssl {

// Initialises OpenSSL for this process, once, before its first use, and
// never from a configuration file: the configuration folder compiled into
// the library is a path of the build machine, and a file placed there (or
// named by OPENSSL_CONF) on a player's PC must not change which algorithms,
// protocols or roots the launcher uses. Safe to call from any thread, any
// number of times.
void initialise_without_config_file();

}  // namespace zelk::openssl
