#include "gui/pick_exe_file.h"

#include "zelk/platform/windows_text.h"

#include <windows.h>
#include <commdlg.h>

#include <string>

namespace zelk::gui {

std::optional<std::filesystem::path> pick_exe_file(std::string_view title) {
    const std::wstring wide_title = platform::wide_from_utf8(title);
    // Two NUL-terminated strings and a closing NUL: name, pattern, end.
    static constexpr wchar_t filter[] = L"Programs (*.exe)\0*.exe\0";
    std::wstring file(2048, L'\0');
    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof(dialog);
    dialog.hwndOwner = nullptr;
    dialog.lpstrFilter = filter;
    dialog.lpstrFile = file.data();
    dialog.nMaxFile = static_cast<DWORD>(file.size());
    dialog.lpstrTitle = wide_title.c_str();
    dialog.Flags = OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR;
    if (!::GetOpenFileNameW(&dialog)) return std::nullopt;
    file.resize(file.find(L'\0'));
    if (file.empty()) return std::nullopt;
    return std::filesystem::path(file);
}

}  // namespace zelk::gui
