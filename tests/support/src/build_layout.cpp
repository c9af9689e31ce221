#include "zelk/testing/build_layout.h"

#include <windows.h>

#include <stdexcept>
#include <vector>

namespace zelk::testing {

std::filesystem::path tests_folder() {
    std::vector<wchar_t> buffer(32768);
    const DWORD length = ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0 || length >= buffer.size()) throw std::runtime_error("the test program's path is unknown");
    return std::filesystem::path(std::wstring(buffer.data(), length)).parent_path();
}

std::filesystem::path products_folder() { return tests_folder().parent_path() / L"bin"; }

std::filesystem::path stand_ins_folder() { return tests_folder().parent_path() / L"stand-ins"; }

std::filesystem::path package_folder() { return tests_folder().parent_path() / L"package"; }

std::filesystem::path test_launcher_folder() { return stand_ins_folder() / L"test-launcher"; }

}  // namespace zelk::testing
