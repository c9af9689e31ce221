#include "zelk/platform/file_kind.h"

#include "zelk/platform/unique_handle.h"

#include <windows.h>

namespace zelk::platform {
namespace {

FileKind kind_of_attributes(DWORD attributes) {
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return FileKind::Folder;
    if ((attributes & FILE_ATTRIBUTE_DEVICE) != 0) return FileKind::Absent;
    return FileKind::RegularFile;
}

}  // namespace

FileKind file_kind(const std::filesystem::path& path) {
    const std::wstring& text = path.native();
    // The API would stop at the NUL and answer for another path.
    if (text.empty() || text.find(L'\0') != std::wstring::npos) return FileKind::Absent;
    const DWORD attributes = ::GetFileAttributesW(text.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return FileKind::Absent;
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) return kind_of_attributes(attributes);

    // A link: the answer is what it leads to, so open through it.
    UniqueHandle target(::CreateFileW(text.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!target) return FileKind::Absent;
    BY_HANDLE_FILE_INFORMATION information{};
    if (!::GetFileInformationByHandle(target.get(), &information)) return FileKind::Absent;
    return kind_of_attributes(information.dwFileAttributes);
}

}  // namespace zelk::platform
