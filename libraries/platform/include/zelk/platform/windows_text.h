// Text at the Windows boundary: wide strings from and to UTF-8, and the
// system's own error messages. A path's text is text::utf8_of_path.
#pragma once

#include <windows.h>

#include <expected>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace zelk::platform {

// UTF-8 of a UTF-16 text, an unpaired surrogate shown as U+FFFD.
std::string utf8_from_wide(std::wstring_view wide);
// Nothing when the text holds an unpaired surrogate.
std::optional<std::string> strict_utf8_from_wide(std::wstring_view wide);
std::wstring wide_from_utf8(std::string_view utf8);

// The system's own sentence for an error code (FormatMessageW), without the
// trailing line break; "Windows error {code}" when the system has none. Its
// inserts (%1, ...) are filled in order from `inserts`, the file or name the
// error is about; one without a value is removed.
std::string windows_error_text(DWORD code, std::initializer_list<std::string_view> inserts = {});
// windows_error_text(GetLastError()); read it before anything else runs.
std::string last_error_text();
// The system's sentence for a COM or DirectX result, with its code in
// hexadecimal, which is what people search for: "... (0x887a0005)".
std::string hresult_text(HRESULT result);
// The sentence of a std::error_code from the standard library, in the same
// form, so std::filesystem failures read like every other system error.
std::string error_code_text(const std::error_code& code);

// An environment variable of this process, or nothing when it is not set.
std::optional<std::wstring> environment_variable(const wchar_t* name);

// This process's command line split as Windows programs split it
// (CommandLineToArgvW), the program's own name first.
std::expected<std::vector<std::wstring>, std::string> process_arguments();

}  // namespace zelk::platform
