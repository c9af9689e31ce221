/*
 * Turns a code address into a short text: a name and the offset from the start of the module that
 * holds the address. Both entry points go through place_into, which tries the title's image, then
 * the mod registry, then the module's own file name. Each writer takes the position reached so far
 * and returns the new one, so calls chain from left to right.
 */
#include "runtime/mods/code_place.h"

#include "runtime/mods/mod_registry.h"
#include "runtime/world/title_world.h"

#include <windows.h>

#include <fmt/format.h>

#include <algorithm>
#include <cwchar>

namespace zelk::host::mods {
namespace {

std::size_t write_text(std::span<char> out, std::size_t at, std::string_view text) {
    const std::size_t count = std::min(text.size(), out.size() - std::min(at, out.size()));
    std::copy_n(text.data(), count, out.data() + at);
    return at + count;
}

// A file name as UTF-8 into the buffer.
std::size_t write_file_name(std::span<char> out, std::size_t at, const wchar_t* path) {
    const wchar_t* name = path;
    for (const wchar_t* c = path; *c != L'\0'; ++c)
        if (*c == L'\\' || *c == L'/') name = c + 1;
    if (at >= out.size()) return at;
    // The length is passed, so no terminating null is written or counted. A name that does not fit
    // makes the call return 0, and the position stays where it was.
    const int written = ::WideCharToMultiByte(CP_UTF8, 0, name, static_cast<int>(std::wcslen(name)), out.data() + at,
                                              static_cast<int>(out.size() - at), nullptr, nullptr);
    return at + static_cast<std::size_t>(std::max(written, 0));
}

// The prefix and a number as 0x-prefixed hexadecimal into the buffer, cut
// to what is left of it.
std::size_t write_hexadecimal(std::span<char> out, std::size_t at, std::string_view prefix, std::uintptr_t value) {
    if (at >= out.size()) return at;
    const std::size_t room = out.size() - at;
    // format_to_n returns the length of the uncut text, hence the min: with 3 bytes left,
    // "+0x1a2b" (7 characters) moves the position by 3.
    return at + std::min(fmt::format_to_n(out.data() + at, room, "{}{:#x}", prefix, value).size, room);
}

std::size_t write_offset(std::span<char> out, std::size_t at, std::uintptr_t offset) {
    return write_hexadecimal(out, at, "+", offset);
}

std::size_t place_into(std::uintptr_t address, std::span<char> out, bool wait_for_the_registry) {
    HMODULE module = nullptr;
    // The reference count is left unchanged, so there is no handle to free afterwards.
    if (!::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                              reinterpret_cast<const wchar_t*>(address), &module) ||
        module == nullptr) {
        return write_hexadecimal(out, 0, "", address);
    }
    // A module handle is its load address: with base 0x140000000, address 0x140001a2b becomes
    // "title+0x1a2b".
    const auto base = reinterpret_cast<std::uintptr_t>(module);
    const auto world = world::title_world();
    if (world && world->image_base == base)
        return write_offset(out, write_text(out, 0, "title"), address - base);

    std::size_t at = 0;
    bool named = false;
    const auto name_mod = [&](const ModRecord& record) {
        if (named || record.module.get() != module || !record.source_path.has_filename()) return;
        at = write_file_name(out, 0, record.source_path.filename().c_str());
        named = true;
    };
    if (wait_for_the_registry) {
        if (const auto file = mod_registry().source_file_of_module(module); file && !file->empty()) {
            at = write_text(out, 0, *file);
            named = true;
        }
    } else {
        // If the registry is busy, named stays false and the module's own file name is used below.
        mod_registry().visit_if_free(name_mod);
    }
    if (!named) {
        wchar_t path[MAX_PATH];
        const DWORD length = ::GetModuleFileNameW(module, path, MAX_PATH);
        // A length of MAX_PATH means a cut path, whose last part could be a wrong name, so the
        // bare address is written instead.
        if (length == 0 || length >= MAX_PATH) return write_hexadecimal(out, 0, "", address);
        at = write_file_name(out, 0, path);
    }
    return write_offset(out, at, address - base);
}

}  // namespace

std::string code_place(std::uintptr_t address) {
    char buffer[512];
    return std::string(buffer, place_into(address, buffer, true));
}

std::size_t write_code_place(std::uintptr_t address, std::span<char> out) { return place_into(address, out, false); }

}  // namespace zelk::host::mods
