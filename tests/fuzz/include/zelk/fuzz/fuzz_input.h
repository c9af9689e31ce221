// What every fuzz harness shares: the input as bytes and texts, taken
// apart the same way in every target, and the check of a property that
// must hold whatever the input. A broken property ends the run like a
// crash, so libFuzzer keeps the input and the replay of the corpus fails.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zelk::fuzz {

[[noreturn]] inline void property_broken(const char* property, const char* file, int line) {
    std::fprintf(stderr, "%s:%d: property broken: %s\n", file, line, property);
    std::abort();
}

// The input as raw bytes and as text.
struct FuzzInput {
    std::span<const std::uint8_t> bytes;

    std::string_view text() const { return {reinterpret_cast<const char*>(bytes.data()), bytes.size()}; }
    std::span<const std::byte> as_bytes() const { return std::as_bytes(bytes); }
};

// The input cut at every NUL byte: the pieces, empty ones included, so
// "--check\0\0x" is three arguments, the middle one empty.
inline std::vector<std::string_view> pieces_between_nuls(std::string_view text) {
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    for (;;) {
        const std::size_t nul = text.find('\0', start);
        pieces.push_back(text.substr(start, nul == std::string_view::npos ? std::string_view::npos : nul - start));
        if (nul == std::string_view::npos) return pieces;
        start = nul + 1;
    }
}

// Takes fixed-size values off the front of the input, zeros once it is used
// up, and hands over what is left.
class InputReader {
public:
    explicit InputReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    template <typename Value>
    Value take() {
        Value value{};
        const std::size_t size = std::min(sizeof value, bytes_.size());
        if (size != 0) std::memcpy(&value, bytes_.data(), size);
        bytes_ = bytes_.subspan(size);
        return value;
    }
    std::span<const std::uint8_t> rest() const { return bytes_; }
    std::string_view rest_text() const { return {reinterpret_cast<const char*>(bytes_.data()), bytes_.size()}; }

private:
    std::span<const std::uint8_t> bytes_;
};

}  // namespace zelk::fuzz

#define ZELK_FUZZ_EXPECT(condition) \
    do { \
        if (!(condition)) ::zelk::fuzz::property_broken(#condition, __FILE__, __LINE__); \
    } while (false)

// Every harness defines this one function (libFuzzer's entry), taking the
// input as a FuzzInput.
#define ZELK_FUZZ_TARGET(input) \
    static void zelk_fuzz_one_input(const ::zelk::fuzz::FuzzInput& input); \
    extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) { \
        zelk_fuzz_one_input(::zelk::fuzz::FuzzInput{std::span<const std::uint8_t>(data, size)}); \
        return 0; \
    } \
    static void zelk_fuzz_one_input(const ::zelk::fuzz::FuzzInput& input)
