// Every file the launcher reads is size-limited and every file it writes is
// replaced through a temporary file in the same folder, so a reader (the
// game, another launcher, a crash half-way) sees the old or the new content,
// never a part.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace zelk {

inline constexpr std::uint64_t json_file_limit = 1'048'576;      // settings, profiles, state, other launchers
inline constexpr std::uint64_t module_file_limit = 67'108'864;   // zelk.dll, zelk_host.dll

enum class FileErrorKind {
    NotFound,   // the file or a folder on its path does not exist
    SizeLimit,  // "file exceeds size limit": invalid data, not absence
    Other,
};

struct FileError {
    FileErrorKind kind;
    std::string message;  // the platform's text, or "file exceeds size limit"
};

// The whole file, or an error; a file of exactly `limit` bytes is accepted.
// Others may read, write and delete the file meanwhile.
std::expected<std::string, FileError> read_limited(const std::filesystem::path& path, std::uint64_t limit);

// Replaces `destination` in one step with `bytes`. The destination's folder
// must exist. On failure the destination is unchanged and no temporary file
// stays behind.
std::expected<void, std::string> write_atomically(const std::filesystem::path& destination, std::string_view bytes);

enum class WriteStage {
    CreatingTemporary,  // the temporary file could not be made
    Writing,            // writing or flushing it failed
    Placing,            // moving it into place failed
};

struct WriteError {
    WriteStage stage;
    std::string message;        // the platform's text, "{} at path {}" for the temporary file's own failures
    std::string platform_text;  // the platform's text alone, for callers whose messages name no temporary file
};

enum class NewFileOutcome { Created, AlreadyExisted };

// Creates `destination` with `bytes` only when nothing of that name exists:
// the bytes go to a temporary file beside it, which is then moved into
// place without replacing, so the destination is either absent or whole
// and an existing one is never touched. The folder must exist.
std::expected<NewFileOutcome, WriteError> create_atomically(const std::filesystem::path& destination,
                                                            std::string_view bytes);

}  // namespace zelk
