/*
 * Turns a parsed JSON document into runner ids and paths, treating a value of the wrong shape as
 * absent instead of failing. Ids and GameExe are looked up through member_of, so a null or array
 * document simply has no members. Ids read from the document must pass is_valid_runner_id before
 * they are returned. No state is kept between calls.
 */
#include "runners/americas_config.h"

#include "runners/runner_paths.h"
#include "runners/runner_records.h"
#include "zelk/text/path_text.h"
#include "zelk/text/windows_path.h"

#include <algorithm>
#include <array>
#include <set>

namespace zelk {
namespace {

using nlohmann::json;

// Tried without passing is_valid_runner_id, so an entry added here must satisfy it by itself.
constexpr std::array<std::string_view, 5> americas_builtin_ids = {"larp", "larpcity", "custom", "custom2", "custom3"};

// Values deeper than this in config.json are not looked at.
constexpr int config_walk_depth = 6;

// Points into the caller's document and is good only while that lives unchanged. A member holding
// JSON null still gives a pointer, so callers check the type.
const json* member_of(const json& object, std::string_view key) {
    if (!object.is_object()) return nullptr;
    const auto found = object.find(key);
    return found == object.end() ? nullptr : &*found;
}

void collect_named_paths(const json& value, int depth, std::vector<std::filesystem::path>& paths,
                         std::set<std::string>& seen) {
    // The document is depth 0 and its members depth 1: a string inside five arrays under a member
    // is at 6 and read, inside six at 7 and dropped.
    if (depth > config_walk_depth) return;
    if (value.is_array() || value.is_object()) {
        // Iterating an object gives its values in key order; the keys are not searched.
        for (const json& element : value) collect_named_paths(element, depth + 1, paths, seen);
        return;
    }
    auto named = absolute_path_in(value);
    // The first spelling met is the one kept.
    if (named && seen.insert(normalised_path_key(*named)).second) paths.push_back(std::move(*named));
}

bool is_bare_file_name(const std::filesystem::path& name) {
    const std::filesystem::path::string_type& text = name.native();
    return !text.empty() && text::windows_file_name(name).native() == text && name != "." && name != "..";
}

}  // namespace

bool is_valid_runner_id(std::string_view id) {
    if (id.empty() || id.size() > 64) return false;
    return std::all_of(id.begin(), id.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    });
}

std::optional<std::string> americas_chosen_id(const json& config, std::string_view key) {
    const json* id = member_of(config, key);
    // The type check comes first because get_ref throws on a value that is not a string.
    if (id == nullptr || !id->is_string() || !is_valid_runner_id(id->get_ref<const std::string&>())) return std::nullopt;
    return id->get<std::string>();
}

std::vector<std::string> americas_tried_ids(const json& config) {
    std::vector<std::string> ids(americas_builtin_ids.begin(), americas_builtin_ids.end());
    if (const json* versions = member_of(config, "InstalledVersions"); versions && versions->is_object())
        for (const auto& [id, version] : versions->items())
            if (is_valid_runner_id(id)) ids.push_back(id);
    // std::unique drops only neighbours, so a built-in id that is also installed needs the sort
    // first.
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    return ids;
}

std::vector<std::filesystem::path> paths_named_in_config(const json& config) {
    std::vector<std::filesystem::path> paths;
    std::set<std::string> seen;
    collect_named_paths(config, 0, paths, seen);
    return paths;
}

std::filesystem::path americas_runners_base(const AmericasLauncherFiles& americas) {
    return absolute_path_member(americas.config, "CustomRunnersDir").value_or(americas.folder);
}

std::optional<std::filesystem::path> americas_game_folder(const json& config) {
    return absolute_path_member(config, "GameFolder");
}

std::optional<std::filesystem::path> americas_game_exe(const json& config) {
    const json* value = member_of(config, "GameExe");
    if (value == nullptr || !value->is_string() || value->get_ref<const std::string&>().empty()) return std::nullopt;
    std::filesystem::path game = text::path_from_utf8(value->get_ref<const std::string&>());
    if (counts_as_absolute(game)) return game;
    const std::optional<std::filesystem::path> folder = americas_game_folder(config);
    // "bin\game.exe" is not joined: only a bare name may lean on GameFolder.
    if (is_bare_file_name(game) && folder) return text::windows_path_join(*folder, game);
    return std::nullopt;
}

}  // namespace zelk
