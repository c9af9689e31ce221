#include "runners/discover_runners.h"

#include "main/files/json_document.h"
#include "runners/classify_runner.h"
#include "runners/path_text.h"
#include "runners/runner_contract.h"
#include "runners/runner_paths.h"
#include "zelk/platform/file_kind.h"
#include "zelk/platform/unique_handle.h"

#include <fmt/format.h>
#include <windows.h>

#include <algorithm>
#include <array>
#include <set>
#include <string_view>

namespace zelk {
namespace {

using nlohmann::json;
using std::filesystem::path;
using namespace runner_contract;

constexpr std::string_view several_larp_runners =
    "Several LARP runners found; run launcher.bat --setup to choose one.";

constexpr std::string_view found_by_americas = "AmericasLauncher";
constexpr std::string_view found_by_vodka = "the VODKA launcher";
constexpr std::string_view found_beside_launcher = "beside this launcher";
constexpr std::string_view found_next_to_launcher_folder = "next to this launcher's folder";

// Forward slashes kept as written.
constexpr std::array<std::wstring_view, 3> searched_subfolders = {L"", L"bin", L"target/release"};
constexpr std::array<std::wstring_view, 3> americas_program_paths = {L"target/release/larp.exe", L"larp.exe",
                                                                     L"bin/larp.exe"};
constexpr std::array<std::string_view, 5> americas_builtin_ids = {"larp", "larpcity", "custom", "custom2", "custom3"};
constexpr std::wstring_view americas_sources_folder = L"sources";

// Values deeper than this in AmericasLauncher's config.json are not looked at.
constexpr int config_walk_depth = 6;

const json* member_of(const json& object, std::string_view key) {
    if (!object.is_object()) return nullptr;
    const auto found = object.find(key);
    return found == object.end() ? nullptr : &*found;
}

std::optional<path> absolute_member(const json& object, std::string_view key) {
    const json* value = member_of(object, key);
    return value ? absolute_path_in(*value) : std::nullopt;
}

bool is_valid_runner_id(std::string_view id) {
    if (id.empty() || id.size() > 64) return false;
    return std::all_of(id.begin(), id.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    });
}

std::optional<AmericasSelection> selection_by_key(const AmericasLauncherFiles& americas, std::string_view key) {
    const json* id = member_of(americas.config, key);
    if (id == nullptr || !id->is_string() || !is_valid_runner_id(id->get_ref<const std::string&>())) return std::nullopt;
    const std::string& text = id->get_ref<const std::string&>();
    if (auto program = americas_runner_program(americas, text)) return AmericasSelection{std::move(*program), text};
    return std::nullopt;
}

void add_found(std::vector<RunnerCandidate>& list, path program, std::string_view found_by) {
    add_candidate(list, RunnerCandidate{std::move(program), std::string(found_by), std::nullopt, std::nullopt});
}

// The list being built, and the folders already searched for programs: a
// folder met again (the launcher's own, as an entry of the one above it)
// would only add what is listed already, under its first label.
struct Discovery {
    std::vector<RunnerCandidate> list;
    std::set<std::string> searched_folders;
};

void add_programs_in_folder(Discovery& discovery, const path& folder, std::string_view found_by) {
    if (!discovery.searched_folders.insert(normalised_path_key(folder)).second) return;
    for (path& program : programs_in_folder(folder)) add_found(discovery.list, std::move(program), found_by);
}

// Every string of the document that names a runner program or a folder of
// them, down to config_walk_depth. A path met twice is looked at once.
class ConfigWalk {
public:
    explicit ConfigWalk(Discovery& discovery) : discovery_(discovery) {}

    void visit(const json& value, int depth) {
        if (depth > config_walk_depth) return;
        if (value.is_array() || value.is_object()) {
            for (const json& element : value) visit(element, depth + 1);
            return;
        }
        const auto named = absolute_path_in(value);
        if (!named || !seen_.insert(normalised_path_key(*named)).second) return;
        const platform::FileKind kind = platform::file_kind(*named);
        if (kind == platform::FileKind::RegularFile && is_runner_program_name(*named))
            add_found(discovery_.list, *named, found_by_americas);
        else if (kind == platform::FileKind::Folder)
            add_programs_in_folder(discovery_, *named, found_by_americas);
    }

private:
    Discovery& discovery_;
    std::set<std::string> seen_;
};

// Subfolders are those the listing marks as folders; a link or junction
// may lead anywhere, even back up, so it is passed over. Wine lists a link
// as a reparse point without its tag.
bool is_plain_folder(const WIN32_FIND_DATAW& entry) {
    if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return false;
    if ((entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) return true;
    const DWORD tag = entry.dwReserved0;
    return tag != IO_REPARSE_TAG_SYMLINK && tag != IO_REPARSE_TAG_MOUNT_POINT && tag != 0;
}

bool is_dot_entry(const wchar_t* name) {
    return name[0] == L'.' && (name[1] == L'\0' || (name[1] == L'.' && name[2] == L'\0'));
}

void scan_folder(Discovery& discovery, const path& folder, std::string_view found_by) {
    add_programs_in_folder(discovery, folder, found_by);
    WIN32_FIND_DATAW entry{};
    const path pattern = folder / L"*";
    platform::UniqueFindHandle listing(::FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &entry,
                                                          FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH));
    if (!listing) return;
    std::size_t examined = 0;
    do {
        if (is_dot_entry(entry.cFileName)) continue;
        ++examined;
        if (is_plain_folder(entry)) add_programs_in_folder(discovery, folder / entry.cFileName, found_by);
    } while (examined < scanned_entries_limit && ::FindNextFileW(listing.get(), &entry));
}

}  // namespace

std::vector<path> programs_in_folder(const path& folder) {
    std::vector<path> programs;
    for (std::wstring_view subfolder : searched_subfolders) {
        const path searched = subfolder.empty() ? folder : folder / subfolder;
        // Most folders have neither subfolder; one look spares seven.
        if (!subfolder.empty() && !platform::is_existing_folder(searched)) continue;
        for (const AsciiNameView& name : runner_program_names) {
            path program = searched / name.wide;
            if (platform::is_existing_regular_file(program)) programs.push_back(std::move(program));
        }
    }
    return programs;
}

std::optional<path> americas_runner_program(const AmericasLauncherFiles& americas, const std::string& runner_id) {
    const path base = absolute_member(americas.config, "CustomRunnersDir").value_or(americas.folder);
    const path runner_folder = base / americas_sources_folder / path_from_utf8(runner_id);
    for (std::wstring_view relative : americas_program_paths) {
        path program = runner_folder / relative;
        if (counts_as_absolute(program) && has_exe_extension(program) &&
            file_name_equals(program, larp_program.text()) && platform::is_existing_regular_file(program))
            return program;
    }
    return std::nullopt;
}

std::expected<std::optional<AmericasSelection>, std::string> americas_selected_runner(
    const AmericasLauncherFiles& americas) {
    if (auto selected = selection_by_key(americas, "SelectedRunnerId")) return selected;
    if (auto selected = selection_by_key(americas, "OneClickRunnerId")) return selected;

    std::vector<std::string> ids(americas_builtin_ids.begin(), americas_builtin_ids.end());
    if (const json* versions = member_of(americas.config, "InstalledVersions"); versions && versions->is_object())
        for (const auto& [id, version] : versions->items())
            if (is_valid_runner_id(id)) ids.push_back(id);
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());

    // Ids that differ only in letter case find the same program on Windows'
    // file system: it is one runner, the first id's.
    std::optional<AmericasSelection> found;
    for (const std::string& id : ids) {
        auto program = americas_runner_program(americas, id);
        if (!program) continue;
        if (found && is_same_program(*program, found->program)) continue;
        if (found) return std::unexpected(std::string(several_larp_runners));
        found = AmericasSelection{std::move(*program), id};
    }
    return found;
}

void read_vodka_config(const path& config_file, std::vector<RunnerCandidate>& list) {
    const auto document = read_json_file(config_file);
    if (!document) return;
    const json* paths = member_of(*document, "paths");
    const json none;
    const json& named = paths ? *paths : none;

    const std::optional<path> mods_hint = absolute_member(named, "modsDir");
    std::optional<path> program = absolute_member(named, "larpExe");
    if (!program || !platform::is_existing_regular_file(*program)) {
        program = config_file.parent_path() / vodka_program.wide();
        if (!platform::is_existing_regular_file(*program)) return;
    }
    std::optional<path> game_hint;
    if (const auto game_folder = absolute_member(named, "gameDir")) {
        path game = *game_folder / game_executable.wide();
        if (platform::is_existing_regular_file(game)) game_hint = std::move(game);
    }

    add_candidate(list, RunnerCandidate{*program, std::string(found_by_vodka), mods_hint, std::nullopt});
    // The entry the candidate went into, even when it was listed already
    // under another letter case.
    const auto entry = std::find_if(list.begin(), list.end(),
                                    [&](const RunnerCandidate& candidate) { return is_same_program(candidate.exe, *program); });
    if (entry != list.end() && !entry->game_hint) entry->game_hint = std::move(game_hint);
}

std::vector<RunnerCandidate> discover_runners(const AmericasLauncherFiles& americas, const path& launcher_folder) {
    Discovery discovery;
    std::vector<RunnerCandidate>& list = discovery.list;

    if (const auto selected = americas_selected_runner(americas); selected && *selected)
        add_found(list, (*selected)->program, fmt::format("AmericasLauncher ({})", (*selected)->id));

    ConfigWalk(discovery).visit(americas.config, 0);

    if (const auto app_data = absolute_environment_path(app_data_variable.c_str())) {
        const path vodka_config_file = *app_data / vodka_config_under_app_data.wide();
        if (platform::is_existing_regular_file(vodka_config_file)) read_vodka_config(vodka_config_file, list);
    }

    // The window passes no folder when it cannot find its own: search none
    // rather than whatever the current folder is.
    if (counts_as_absolute(launcher_folder)) {
        scan_folder(discovery, launcher_folder, found_beside_launcher);
        if (const auto folder_above = parent_folder(launcher_folder))
            scan_folder(discovery, *folder_above, found_next_to_launcher_folder);
    }

    // A runner's own folder may hold the VODKA configuration that names it.
    std::vector<path> beside_programs;
    std::set<std::string> remembered;
    for (const RunnerCandidate& candidate : list) {
        const auto folder = parent_folder(candidate.exe);
        if (!folder) continue;
        path config_file = *folder / vodka_config.wide();
        if (platform::is_existing_regular_file(config_file) && remembered.insert(normalised_path_key(config_file)).second)
            beside_programs.push_back(std::move(config_file));
    }
    for (const path& config_file : beside_programs) read_vodka_config(config_file, list);

    std::erase_if(list, [](const RunnerCandidate& candidate) { return !is_runner_program_name(candidate.exe); });
    return list;
}

}  // namespace zelk
