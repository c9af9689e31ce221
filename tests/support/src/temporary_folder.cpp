/*
 * Gives a test its own folder under the system's temporary directory, removed again on
 * destruction, and reads and writes whole files as raw bytes.
 */
#include "zelk/testing/temporary_folder.h"

#include <windows.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

namespace zelk::testing {

TemporaryFolder::TemporaryFolder() {
    static std::atomic<unsigned> counter{0};
    const auto base = std::filesystem::temp_directory_path();
    for (;;) {
        // The process id separates programs running at once, the counter separates folders within
        // one process, and the tick count helps when Windows reuses an id: zelk-test-4120-0-98765,
        // then zelk-test-4120-1-98765.
        const auto candidate = base / (L"zelk-test-" + std::to_wstring(::GetCurrentProcessId()) + L"-" +
                                       std::to_wstring(counter.fetch_add(1)) + L"-" + std::to_wstring(::GetTickCount64()));
        // False means the directory already exists; the loop then tries the next counter value
        // rather than share it. Other errors throw.
        if (std::filesystem::create_directory(candidate)) {
            path_ = candidate;
            return;
        }
    }
}

TemporaryFolder::~TemporaryFolder() {
    // ZELK_KEEP_TEST_FOLDERS (set to anything) keeps every folder for a look
    // after the run, and says where it is.
    if (::GetEnvironmentVariableW(L"ZELK_KEEP_TEST_FOLDERS", nullptr, 0) > 0) {
        std::fprintf(stderr, "kept the test folder %ls\n", path_.c_str());
        return;
    }
    // Takes the filesystem errors that would otherwise be thrown; an exception leaving a
    // destructor ends the program.
    std::error_code ignored;
    // Read-only files are part of some tests; make them removable first.
    for (auto it = std::filesystem::recursive_directory_iterator(path_, ignored);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
        ::SetFileAttributesW(it->path().c_str(), FILE_ATTRIBUTE_NORMAL);
    }
    std::filesystem::remove_all(path_, ignored);
}

void write_file(const std::filesystem::path& path, std::string_view bytes) {
    // A bare file name has no parent, and there is then nothing to create.
    if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write a test file");
}

std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read a test file");
    // Stream buffer iterators copy every byte, whitespace included; an empty file gives an empty
    // string.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace zelk::testing
