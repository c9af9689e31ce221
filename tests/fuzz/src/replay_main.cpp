// A fuzz harness as a plain program: every file named, and every file in
// every folder named (in name order), goes through the harness once. Built
// with GCC in the native sanitizer build, so tools/test replays each corpus
// without clang. A folder that does not exist is skipped with a line, as
// the shared public test data may be missing.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

void replay(const std::filesystem::path& file) {
    std::ifstream stream(file, std::ios::binary);
    const std::vector<char> bytes{std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
    // A fresh allocation of exactly the input's size, as libFuzzer hands
    // it over, so a read past its end meets AddressSanitizer.
    std::vector<std::uint8_t> input(bytes.begin(), bytes.end());
    std::uint8_t* data = input.empty() ? nullptr : input.data();
    LLVMFuzzerTestOneInput(data, input.size());
}

}  // namespace

int main(int argc, char** argv) {
    std::size_t replayed = 0;
    for (int index = 1; index < argc; ++index) {
        const std::filesystem::path named = argv[index];
        std::error_code error;
        if (std::filesystem::is_regular_file(named, error)) {
            replay(named);
            ++replayed;
            continue;
        }
        if (!std::filesystem::is_directory(named, error)) {
            std::printf("skipped %s: not there\n", named.c_str());
            continue;
        }
        std::vector<std::filesystem::path> files;
        for (const auto& entry : std::filesystem::directory_iterator(named, error))
            if (entry.is_regular_file()) files.push_back(entry.path());
        std::sort(files.begin(), files.end());
        for (const auto& file : files) replay(file);
        replayed += files.size();
        std::printf("%zu inputs from %s\n", files.size(), named.c_str());
    }
    std::printf("replayed %zu inputs\n", replayed);
    return 0;
}
