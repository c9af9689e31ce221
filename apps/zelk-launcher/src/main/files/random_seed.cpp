#include "main/files/random_seed.h"

#include "zelk/openssl/setup.h"

#include <openssl/rand.h>

#include <windows.h>

namespace zelk {

std::uint64_t operating_system_random_seed() {
    openssl::initialise_without_config_file();
    std::uint64_t seed = 0;
    if (RAND_bytes(reinterpret_cast<unsigned char*>(&seed), sizeof seed) != 1) {
        // Without randomness, time still separates names; the caller re-draws.
        LARGE_INTEGER counter{};
        ::QueryPerformanceCounter(&counter);
        seed = static_cast<std::uint64_t>(counter.QuadPart) * 0x9E3779B97F4A7C15ull;
    }
    return seed;
}

}  // namespace zelk
