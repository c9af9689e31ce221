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

std::vector<std::filesystem::path> sorted(std::vector<std::filesystem::path> names) {
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

std::vector<std::filesystem::path> client_module_names(std::span<const FolderEntry> entries) {
    std::vector<std::filesystem::path> names;
    for (const auto& entry : entries)
        if (named(entry.name, "zelk.dll")) names.push_back(entry.name);
    return sorted(std::move(names));
}

std::vector<std::filesystem::path> other_mod_names(std::span<const FolderEntry> entries) {
    std::vector<std::filesystem::path> names;
    for (const auto& entry : entries) {
        if (!entry.regular_file || !named(entry.name.extension(), ".dll") || entry.name.stem().empty()) continue;
        if (named(entry.name, "zelk.dll") || named(entry.name, "zelk_host.dll")) continue;
        names.push_back(entry.name);
    }
    return sorted(std::move(names));
}

std::string mod_name_of(const std::filesystem::path& file) {
    const std::string stem = utf8_name(file.stem());
    return stem.empty() ? "mod" : stem;
}

bool has_settled_change(std::filesystem::file_time_type loaded, std::filesystem::file_time_type written,
                        std::filesystem::file_time_type now) {
    return written != loaded && now - written >= change_settle_time;
}

}  // namespace zelk::host::mods
