// SHA-256 by Windows' own cryptography (CNG), apart from the launcher's:
// what a test expects of a digest the launcher writes or checks.
#pragma once

#include <string>
#include <string_view>

namespace zelk::testing {

// 64 lowercase hexadecimal digits. Throws std::runtime_error when Windows
// cannot hash.
std::string system_sha256_hex(std::string_view bytes);

}  // namespace zelk::testing
