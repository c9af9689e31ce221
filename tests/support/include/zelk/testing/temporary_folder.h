#pragma once

#include <filesystem>

namespace zelk::testing {

// A fresh folder under the system's temporary folder, removed with
// everything in it when the owner goes (unless ZELK_KEEP_TEST_FOLDERS is
// set: then it stays, and its path is printed on standard error).
class TemporaryFolder {
public:
    TemporaryFolder();
    ~TemporaryFolder();
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

    [[nodiscard]] const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// Writes bytes to a file, making its folders first.
void write_file(const std::filesystem::path& path, std::string_view bytes);
std::string read_file(const std::filesystem::path& path);

}  // namespace zelk::testing
