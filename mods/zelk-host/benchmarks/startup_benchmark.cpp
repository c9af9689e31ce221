// What the host's start-up costs the game: one pass of the image wait (the
// VirtualQuery walk and the TLS pattern scan) over a process that holds the
// stand-in title's image, and the BLAKE3 of the title's file, measured on
// 64 MiB beside Debian's b3sum in the same run.
#include "host/image_wait.h"
#include "zelk/platform/unique_handle.h"
#include "zelk/platform/windows_text.h"
#include "zelk/title_digest/title_digest.h"

#include <benchmark/benchmark.h>

#include <windows.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

std::filesystem::path build_folder() {
    wchar_t self[MAX_PATH];
    ::GetModuleFileNameW(nullptr, self, MAX_PATH);
    return std::filesystem::path(self).parent_path().parent_path();
}

std::filesystem::path stand_in_title() { return build_folder() / L"stand-ins" / L"game-title" / L"game_scarlett_master.exe"; }

void ImageWaitPass(benchmark::State& state) {
    const auto path = stand_in_title();
    zelk::platform::UniqueModule title(::LoadLibraryExW(path.c_str(), nullptr, DONT_RESOLVE_DLL_REFERENCES));
    std::ifstream in(path, std::ios::binary);
    const std::vector<char> bytes{std::istreambuf_iterator<char>(in), {}};
    const auto values = zelk::host::read_title_header_values(std::as_bytes(std::span(bytes)));
    if (!title || !values) {
        state.SkipWithError("the stand-in title could not be mapped");
        return;
    }
    for (auto _ : state) {
        auto image = zelk::host::find_title_image(*values);
        if (!image) state.SkipWithError("the title image was not found");
        benchmark::DoNotOptimize(image);
    }
}
BENCHMARK(ImageWaitPass)->Unit(benchmark::kMicrosecond);

std::vector<std::byte> buffer_of_64_mib() {
    std::vector<std::byte> bytes(64u << 20);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::byte>(i % 251);
    return bytes;
}

void Blake3OfTheTitleFile(benchmark::State& state) {
    const auto bytes = buffer_of_64_mib();
    for (auto _ : state) benchmark::DoNotOptimize(zelk::title_digest::blake3_hex(bytes));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(Blake3OfTheTitleFile)->Unit(benchmark::kMillisecond)->UseRealTime();

// Debian's b3sum (single-threaded, as the host is) over the same 64 MiB in
// a file, started from here through a shell. Wine starts Unix programs from
// CreateProcess but neither waits for them nor passes their output on, so
// the shell writes the digest to a file under its final name only when
// b3sum is done, and the benchmark waits for that file. Includes b3sum's
// process start and its reading of the file.
void Blake3ByB3sum(benchmark::State& state) {
    // Beside the benchmark, on Wine's Z: drive, where the Unix name is the
    // same path in the same letter case.
    const auto folder = build_folder() / L"benchmarks";
    const auto input = folder / L"zelk-blake3-benchmark.bin";
    const auto output = folder / L"zelk-blake3-benchmark.b3";
    const auto bytes = buffer_of_64_mib();
    std::ofstream(input, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    const std::string expected = zelk::title_digest::blake3_hex(bytes);
    using UnixName = char*(CDECL*)(const wchar_t*);
    const auto unix_name = reinterpret_cast<UnixName>(
        reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    if (!unix_name || !std::filesystem::exists(L"Z:\\usr\\bin\\b3sum")) {
        state.SkipWithError("b3sum is not installed (tools/setup installs it), or this is not Wine");
        return;
    }
    auto unix_path = [&](const std::filesystem::path& path) {
        char* name = unix_name(path.c_str());
        std::string text = name ? name : "";
        ::HeapFree(::GetProcessHeap(), 0, name);
        return zelk::platform::wide_from_utf8(text);
    };
    const std::wstring command = L"/bin/sh -c \"/usr/bin/b3sum --num-threads 1 --no-names " + unix_path(input) +
                                 L" > " + unix_path(output) + L".part && mv " + unix_path(output) + L".part " +
                                 unix_path(output) + L"\"";
    for (auto _ : state) {
        std::filesystem::remove(output);
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        zelk::platform::UniqueProcessInformation process;
        std::wstring line = command;
        if (!::CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr,
                              &startup, zelk::platform::out_param(process))) {
            state.SkipWithError("b3sum could not be started");
            break;
        }
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!std::filesystem::exists(output) && std::chrono::steady_clock::now() < give_up) ::Sleep(1);
        std::ifstream in(output);
        std::string printed;
        in >> printed;
        if (printed != expected) {
            state.SkipWithError(("b3sum printed another digest: " + printed).c_str());
            break;
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
    std::filesystem::remove(input);
    std::filesystem::remove(output);
}
BENCHMARK(Blake3ByB3sum)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
