#include "runtime/mods/mod_files.h"

#include "zelk/text/utf.h"

#include <algorithm>

namespace zelk::host::mods {
namespace {

std::string utf8_name(const std::filesystem::path& name) {
    const auto text = name.u8string();
    return std::string(text.begin(), text.end());
}

bool named(const std::filesystem::path& name, std::string_view wanted) {
    return text::equals_ignoring_ascii_case(utf8_name(name), wanted);
}

std::vector<FolderEntry> sorted(std::vector<FolderEntry> entries) {
    std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
    return entries;
}

}  // namespace

std::vector<FolderEntry> client_modules(std::span<const FolderEntry> entries) {
    std::vector<FolderEntry> taken;
    for (const auto& entry : entries)
        if (named(entry.name, "zelk.dll")) taken.push_back(entry);
    return sorted(std::move(taken));
}

std::vector<FolderEntry> other_mods(std::span<const FolderEntry> entries) {
    std::vector<FolderEntry> taken;
    for (const auto& entry : entries) {
        if (!entry.regular_file || !named(entry.name.extension(), ".dll") || entry.name.stem().empty()) continue;
        if (named(entry.name, "zelk.dll") || named(entry.name, "zelk_host.dll")) continue;
        taken.push_back(entry);
    }
    return sorted(std::move(taken));
}

std::string mod_name_of(const std::filesystem::path& file) {
    const std::string stem = utf8_name(file.stem());
    return stem.empty() ? "mod" : stem;
}

bool names_a_folder_of_its_own(std::string_view mod_name) {
    return mod_name.find_first_not_of(". ") != std::string_view::npos;
}

bool has_settled_change(FileTime loaded, FileTime written, FileTime now) {
    return written != loaded && now - written >= change_settle_time;
}

}  // namespace zelk::host::mods
