#include "zelk/platform/windows_text.h"

#include "zelk/platform/unique_handle.h"
#include "zelk/text/message_inserts.h"
#include "zelk/text/utf.h"

#include <shellapi.h>

#include <cstdio>
#include <vector>

namespace zelk::platform {

static_assert(sizeof(wchar_t) == sizeof(char16_t), "Windows wide characters are UTF-16 units");

namespace {
std::u16string_view as_utf16(std::wstring_view wide) {
    return {reinterpret_cast<const char16_t*>(wide.data()), wide.size()};
}
}  // namespace

std::string utf8_from_wide(std::wstring_view wide) { return text::utf8_from_wide(as_utf16(wide)); }

std::optional<std::string> strict_utf8_from_wide(std::wstring_view wide) {
    return text::strict_utf8_from_wide(as_utf16(wide));
}

std::wstring wide_from_utf8(std::string_view utf8) {
    const std::u16string wide = text::wide_from_utf8(utf8);
    return {reinterpret_cast<const wchar_t*>(wide.data()), wide.size()};
}

std::string windows_error_text(DWORD code, std::initializer_list<std::string_view> inserts) {
    UniqueLocalMemory<wchar_t> buffer;
    // With FORMAT_MESSAGE_ALLOCATE_BUFFER the text argument is where the
    // address of the allocated text goes.
    const DWORD length = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
        0, reinterpret_cast<wchar_t*>(static_cast<wchar_t**>(out_param(buffer))), 0, nullptr);
    std::wstring message;
    if (length != 0 && buffer) message.assign(buffer.get(), length);
    while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r' || message.back() == L' '))
        message.pop_back();
    if (message.empty()) return "Windows error " + std::to_string(code);
    // Asked for without its values, the system leaves the placeholders in.
    return text::fill_message_inserts(utf8_from_wide(message), std::span(inserts.begin(), inserts.size()));
}

std::string hresult_text(HRESULT result) {
    const auto code = static_cast<DWORD>(result);
    std::string text = windows_error_text(code);
    char hexadecimal[16];
    std::snprintf(hexadecimal, sizeof hexadecimal, "0x%08lx", static_cast<unsigned long>(code));
    if (text.starts_with("Windows error ")) return hexadecimal;
    return text + " (" + hexadecimal + ")";
}

std::string last_error_text() { return windows_error_text(::GetLastError()); }

std::string error_code_text(const std::error_code& code) {
    // On this platform the standard library's system category carries
    // Windows error codes, so the system's own sentence applies.
    if (code.category() == std::system_category()) return windows_error_text(static_cast<DWORD>(code.value()));
    return code.message();
}

std::optional<std::wstring> environment_variable(const wchar_t* name) {
    std::vector<wchar_t> buffer(256);
    for (;;) {
        ::SetLastError(ERROR_SUCCESS);
        const DWORD length = ::GetEnvironmentVariableW(name, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0) {
            if (::GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
            return std::wstring();
        }
        if (length < buffer.size()) return std::wstring(buffer.data(), length);
        buffer.resize(length);
    }
}

std::expected<std::vector<std::wstring>, std::string> process_arguments() {
    int count = 0;
    const UniqueLocalMemory<wchar_t*> words(::CommandLineToArgvW(::GetCommandLineW(), &count));
    if (!words) return std::unexpected(last_error_text());
    return std::vector<std::wstring>(words.get(), words.get() + count);
}

}  // namespace zelk::platform
