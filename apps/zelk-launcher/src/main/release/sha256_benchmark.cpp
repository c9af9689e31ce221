// sha256_hex over the largest buffer it meets (a 64 MiB zelk.dll), beside
// the build machine's sha256sum on the same bytes, and the cost of one
// release signature check.
#include "main/release/release_signature.h"
#include "main/release/sha256.h"
#include "zelk/platform/unique_handle.h"
#include "zelk/platform/windows_text.h"

#include <benchmark/benchmark.h>

#include <chrono>

#include <windows.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

const std::string& sixty_four_mebibytes() {
    static const std::string bytes = [] {
        std::string made(64u << 20, '\0');
        std::uint64_t state = 0x9E3779B97F4A7C15ull;
        for (char& byte : made) {
            state ^= state << 13;
            state ^= state >> 7;
            state ^= state << 17;
            byte = static_cast<char>(state);
        }
        return made;
    }();
    return bytes;
}

void Sha256Hex64MiB(benchmark::State& state) {
    const std::string& bytes = sixty_four_mebibytes();
    for (auto _ : state) benchmark::DoNotOptimize(zelk::sha256_hex(bytes));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(bytes.size()));
}
BENCHMARK(Sha256Hex64MiB)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same bytes through /usr/bin/sha256sum, which Wine starts as a Linux
// process. Wine neither tracks a Linux process's end nor hands it pipes,
// so each run has a shell write sha256sum's line into a file and move it
// into place, and the run ends when that file appears. The time includes
// starting the processes and reading the file (from the page cache after
// the first run). Skipped outside Wine.
void Sha256sumOfTheSameBytes64MiB(benchmark::State& state) {
    using UnixFileName = char*(CDECL*)(const wchar_t*);
    const auto unix_file_name = reinterpret_cast<UnixFileName>(
        reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    if (unix_file_name == nullptr) {
        state.SkipWithError("not running under Wine: no sha256sum to compare with");
        return;
    }
    const auto unix_path = [&](const std::filesystem::path& path) {
        char* text = unix_file_name(path.c_str());
        std::string copy = text;
        ::HeapFree(::GetProcessHeap(), 0, text);
        return copy;
    };
    const auto folder = std::filesystem::temp_directory_path();
    const auto input = folder / L"zelk-sha256-benchmark.bin";
    const auto result = folder / L"zelk-sha256-benchmark.txt";
    std::ofstream(input, std::ios::binary).write(sixty_four_mebibytes().data(), sixty_four_mebibytes().size());
    const std::string script = "sha256sum '" + unix_path(input) + "' > '" + unix_path(folder) +
                               "/partial.txt' && mv '" + unix_path(folder) + "/partial.txt' '" +
                               unix_path(folder) + "/zelk-sha256-benchmark.txt'";
    std::wstring command = L"/bin/sh -c \"" + zelk::platform::wide_from_utf8(script) + L"\"";

    const std::string expected = zelk::sha256_hex(sixty_four_mebibytes());
    for (auto _ : state) {
        std::filesystem::remove(result);
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        zelk::platform::UniqueProcessInformation process;
        if (!::CreateProcessW(L"/bin/sh", command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                              zelk::platform::out_param(process))) {
            state.SkipWithError(("cannot start sha256sum: " + zelk::platform::last_error_text()).c_str());
            break;
        }
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!std::filesystem::exists(result) && std::chrono::steady_clock::now() < deadline) ::Sleep(1);
        std::ifstream printed_file(result);
        std::string printed;
        std::getline(printed_file, printed);
        if (!printed.starts_with(expected)) {
            state.SkipWithError(("sha256sum printed something else: " + printed).c_str());
            break;
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(sixty_four_mebibytes().size()));
    std::filesystem::remove(input);
    std::filesystem::remove(result);
}
BENCHMARK(Sha256sumOfTheSameBytes64MiB)->Unit(benchmark::kMillisecond)->UseRealTime();

// A manifest-sized message (RFC 8032's TEST SHA(abc) vector).
void VerifyReleaseSignature(benchmark::State& state) {
    std::string message;
    const std::string hex =
        "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a"
        "2192992a274fc1a836ba3c23a3feebbd454d4423643ce80e2a9ac94fa54ca49f";
    for (std::size_t i = 0; i < hex.size(); i += 2) message.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    const std::string key = "ec172b93ad5e563bf4932c70e1245034c35467ef2efd4d64ebf819683467e2bf";
    const std::string signature =
        "dc2a4459e7369633a52b1bf277839a00201009a3efbf3ecb69bea2186c26b589"
        "09351fc9ac90b3ecfdfbc7c66431e0303dca179c138ac17ad9bef1177331a704\n";
    if (!zelk::verify_release_signature(key, message, signature)) state.SkipWithError("the vector does not verify");
    for (auto _ : state) benchmark::DoNotOptimize(zelk::verify_release_signature(key, message, signature));
}
BENCHMARK(VerifyReleaseSignature)->Unit(benchmark::kMicrosecond);

}  // namespace
