#include "main/files/safe_files.h"

#include "main/files/random_seed.h"
#include "zelk/platform/unique_handle.h"
#include "zelk/platform/windows_text.h"
#include "zelk/text/path_text.h"

#include <fmt/format.h>

#include <windows.h>

#include <algorithm>
#include <atomic>

namespace zelk {
namespace {

using platform::UniqueHandle;

constexpr std::string_view name_alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr int name_attempts = 65536;
constexpr int attempts_before_reseed = 3;

// splitmix64: fast, and good enough to spread temporary names.
class NameGenerator {
public:
    explicit NameGenerator(std::uint64_t seed) : state_(seed) {}
    void reseed(std::uint64_t seed) { state_ ^= seed; }
    std::wstring next_name() {
        std::wstring name = L".tmp";
        for (int i = 0; i < 6; ++i) name.push_back(static_cast<wchar_t>(name_alphabet[next() % name_alphabet.size()]));
        return name;
    }

private:
    std::uint64_t next() {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    std::uint64_t state_;
};

std::uint64_t cheap_seed() {
    LARGE_INTEGER counter{};
    ::QueryPerformanceCounter(&counter);
    // Writers on several threads (the window's workers) draw at once.
    static std::atomic<std::uint64_t> calls{0};
    return static_cast<std::uint64_t>(counter.QuadPart) ^ (std::uint64_t{::GetCurrentThreadId()} << 32) ^
           (std::uint64_t{::GetCurrentProcessId()} << 16) ^ ((calls.fetch_add(1) + 1) * 0x2545F4914F6CDD1Dull);
}

// The path as a quoted string with backslashes and quotes escaped, so the
// user can tell exactly which file was meant.
std::string quoted_path(const std::filesystem::path& path) {
    std::string quoted = "\"";
    for (char c : text::utf8_of_path(path)) {
        if (c == '\\' || c == '"') quoted.push_back('\\');
        quoted.push_back(c);
    }
    quoted.push_back('"');
    return quoted;
}

std::string at_path(const std::string& error, const std::filesystem::path& path) {
    return fmt::format("{} at path {}", error, quoted_path(path));
}

// A failure of the temporary file itself: the message names it.
WriteError temporary_file_error(WriteStage stage, const std::string& platform_text,
                                const std::filesystem::path& temporary) {
    return {stage, at_path(platform_text, temporary), platform_text};
}

// Removes a temporary file that did not make it into place.
void discard(const std::filesystem::path& temporary) {
    ::SetFileAttributesW(temporary.c_str(), FILE_ATTRIBUTE_NORMAL);
    ::DeleteFileW(temporary.c_str());
}

}  // namespace

std::expected<std::string, FileError> read_limited(const std::filesystem::path& path, std::uint64_t limit) {
    UniqueHandle file(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) {
        const DWORD code = ::GetLastError();
        const bool absent = code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND;
        return std::unexpected(FileError{absent ? FileErrorKind::NotFound : FileErrorKind::Other,
                                         platform::windows_error_text(code)});
    }
    const std::uint64_t wanted = limit == UINT64_MAX ? limit : limit + 1;
    std::string bytes;
    LARGE_INTEGER size{};
    if (::GetFileSizeEx(file.get(), &size) && size.QuadPart > 0)
        bytes.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(size.QuadPart, wanted)));
    char buffer[65536];
    while (bytes.size() < wanted) {
        const DWORD ask = static_cast<DWORD>(std::min<std::uint64_t>(sizeof buffer, wanted - bytes.size()));
        DWORD got = 0;
        if (!::ReadFile(file.get(), buffer, ask, &got, nullptr))
            return std::unexpected(FileError{FileErrorKind::Other, platform::last_error_text()});
        if (got == 0) break;
        bytes.append(buffer, got);
    }
    if (bytes.size() > limit) return std::unexpected(FileError{FileErrorKind::SizeLimit, "file exceeds size limit"});
    return bytes;
}

namespace {

// A temporary file beside the destination, holding all the bytes, flushed
// and closed: ready to be moved into place.
std::expected<std::filesystem::path, WriteError> write_temporary_beside(const std::filesystem::path& destination,
                                                                        std::string_view bytes) {
    const std::filesystem::path folder = destination.parent_path();
    if (folder.empty() || !destination.has_filename())
        return std::unexpected(WriteError{WriteStage::CreatingTemporary, "missing destination folder", "missing destination folder"});

    NameGenerator names(cheap_seed());
    std::filesystem::path temporary;
    UniqueHandle file;
    for (int attempt = 1;; ++attempt) {
        if (attempt > name_attempts)
            return std::unexpected(WriteError{WriteStage::CreatingTemporary, "too many temporary files exist",
                                                         "too many temporary files exist"});
        temporary = folder / names.next_name();
        file.reset(::CreateFileW(temporary.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                 FILE_ATTRIBUTE_TEMPORARY, nullptr));
        if (file) break;
        const DWORD code = ::GetLastError();
        if (code != ERROR_FILE_EXISTS && code != ERROR_ALREADY_EXISTS)
            return std::unexpected(
                temporary_file_error(WriteStage::CreatingTemporary, platform::windows_error_text(code), temporary));
        if (attempt == attempts_before_reseed) names.reseed(operating_system_random_seed());
    }

    std::size_t written_total = 0;
    while (written_total < bytes.size()) {
        DWORD written = 0;
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - written_total, 1 << 20));
        if (!::WriteFile(file.get(), bytes.data() + written_total, chunk, &written, nullptr)) {
            WriteError error = temporary_file_error(WriteStage::Writing, platform::last_error_text(), temporary);
            file.reset();
            discard(temporary);
            return std::unexpected(std::move(error));
        }
        written_total += written;
    }
    if (!::FlushFileBuffers(file.get())) {
        const std::string error = platform::last_error_text();
        file.reset();
        discard(temporary);
        return std::unexpected(WriteError{WriteStage::Writing, error, error});
    }
    // Closed before the move: the handle shares nothing, so the move could
    // not open the file while it is held.
    file.reset();
    return temporary;
}

// Moves the temporary file onto the destination; on failure the temporary
// file is gone and the platform's error code is returned.
std::expected<void, DWORD> place(const std::filesystem::path& temporary, const std::filesystem::path& destination,
                                 DWORD move_flags) {
    if (!::SetFileAttributesW(temporary.c_str(), FILE_ATTRIBUTE_NORMAL) ||
        !::MoveFileExW(temporary.c_str(), destination.c_str(), move_flags | MOVEFILE_WRITE_THROUGH)) {
        const DWORD code = ::GetLastError();
        ::SetFileAttributesW(temporary.c_str(), FILE_ATTRIBUTE_TEMPORARY);
        discard(temporary);
        return std::unexpected(code);
    }
    return {};
}

}  // namespace

std::expected<void, std::string> write_atomically(const std::filesystem::path& destination, std::string_view bytes) {
    auto temporary = write_temporary_beside(destination, bytes);
    if (!temporary) return std::unexpected(std::move(temporary.error().message));
    // A read-only destination is its owner's word not to replace it. Windows
    // refuses such a move itself; some compatible systems do not, so the
    // refusal is made here, in Windows' own words.
    const DWORD existing = ::GetFileAttributesW(destination.c_str());
    if (existing != INVALID_FILE_ATTRIBUTES && (existing & FILE_ATTRIBUTE_READONLY) != 0) {
        discard(*temporary);
        return std::unexpected(platform::windows_error_text(ERROR_ACCESS_DENIED));
    }
    if (auto placed = place(*temporary, destination, MOVEFILE_REPLACE_EXISTING); !placed)
        return std::unexpected(platform::windows_error_text(placed.error()));
    return {};
}

std::expected<NewFileOutcome, WriteError> create_atomically(const std::filesystem::path& destination,
                                                            std::string_view bytes) {
    // A file already there (or anything else in its place) is left as it is
    // without writing a temporary file at all.
    if (::GetFileAttributesW(destination.c_str()) != INVALID_FILE_ATTRIBUTES) return NewFileOutcome::AlreadyExisted;
    auto temporary = write_temporary_beside(destination, bytes);
    if (!temporary) return std::unexpected(std::move(temporary.error()));
    // Without MOVEFILE_REPLACE_EXISTING the move never replaces: a file that
    // appeared meanwhile wins, and this one goes.
    if (auto placed = place(*temporary, destination, 0); !placed) {
        if (placed.error() == ERROR_ALREADY_EXISTS || placed.error() == ERROR_FILE_EXISTS)
            return NewFileOutcome::AlreadyExisted;
        const std::string error = platform::windows_error_text(placed.error());
        return std::unexpected(WriteError{WriteStage::Placing, error, error});
    }
    return NewFileOutcome::Created;
}

}  // namespace zelk
