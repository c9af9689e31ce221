#include "runners/program_markers.h"

#include "zelk/platform/unique_handle.h"

#include <windows.h>

#include <algorithm>
#include <vector>

namespace zelk {
namespace {
constexpr std::size_t read_chunk_size = 1 << 20;
}  // namespace

std::optional<FoundMarkers> read_program_markers(const std::filesystem::path& program) {
    // Full sharing: a runner that is running, or being updated, is still read.
    const platform::UniqueHandle file(::CreateFileW(program.c_str(), GENERIC_READ,
                                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                                    OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!file) return std::nullopt;

    std::vector<char> buffer(read_chunk_size);
    MarkerScanner scanner;
    while (scanner.bytes_scanned() < program_scan_limit) {
        const auto wanted = static_cast<DWORD>(std::min<std::uint64_t>(buffer.size(), program_scan_limit - scanner.bytes_scanned()));
        DWORD got = 0;
        if (!::ReadFile(file.get(), buffer.data(), wanted, &got, nullptr)) return std::nullopt;
        if (got == 0) break;
        scanner.scan({buffer.data(), got});
    }
    if (scanner.bytes_scanned() < program_scan_minimum) return std::nullopt;
    return scanner.found();
}

}  // namespace zelk
