/*
 * Builds the list of runner programs to offer, going from the most deliberate source to the
 * broadest: the runner selected in AmericasLauncher, paths its configuration names, the VODKA
 * configuration, then the folders around this launcher. VODKA configurations beside the programs
 * found so far are read last, and entries without a runner's name are dropped at the end. The
 * order of these steps decides which label a program met twice keeps. A source that is missing or
 * unreadable adds nothing and doesn't stop the search.
 */
#include "runners/discover_runners.h"

#include "main/files/json_document.h"
#include "runners/americas_config.h"
#include "runners/classify_runner.h"
#include "runners/kind_rules.h"
#include "runners/launcher_environment.h"
#include "runners/runner_contract.h"
#include "runners/runner_paths.h"
#include "runners/vodka_config.h"
#include "zelk/platform/file_kind.h"
#include "zelk/platform/unique_handle.h"
#include "zelk/text/path_text.h"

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

// Reaches only direct callers of americas_selected_runner; discover_runners goes on without a
// selection instead.
constexpr std::string_view several_larp_runners =
    "Several LARP runners found; run launcher.bat --setup to choose one.";

constexpr std::string_view found_by_americas = "AmericasLauncher";
constexpr std::string_view found_by_vodka = "the VODKA launcher";
constexpr std::string_view found_beside_launcher = "beside this launcher";
constexpr std::string_view found_next_to_launcher_folder = "next to this launcher's folder";

// Forward slashes kept as written.
constexpr std::array<std::wstring_view, 3> searched_subfolders = {L"", L"bin", L"target/release"};
// Tried in this order, and the first one that exists wins, so a release build goes before a copy
// in bin.
constexpr std::array<std::wstring_view, 3> americas_program_paths = {L"target/release/larp.exe", L"larp.exe",
                                                                     L"bin/larp.exe"};
constexpr std::wstring_view americas_sources_folder = L"sources";

// Gives nothing both when the key holds no id and when the id's program isn't on disk, so the
// caller simply moves on to the next choice.
std::optional<AmericasSelection> selection_by_key(const AmericasLauncherFiles& americas, std::string_view key) {
    auto id = americas_chosen_id(americas.config, key);
    if (!id) return std::nullopt;
    if (auto program = americas_runner_program(americas, *id)) return AmericasSelection{std::move(*program), *id};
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
    // The folder is marked before it is searched, and insert reports false for one whose
    // normalised key is already there.
    if (!discovery.searched_folders.insert(normalised_path_key(folder)).second) return;
    for (path& program : programs_in_folder(folder)) add_found(discovery.list, std::move(program), found_by);
}

// Every path the document names: a runner program, or a folder of them.
void add_programs_named_in_config(Discovery& discovery, const json& config) {
    for (const path& named : paths_named_in_config(config)) {
        // The disk is asked once for both branches. Missing paths and files without a runner's
        // name fall through and are ignored.
        const platform::FileKind kind = platform::file_kind(named);
        if (kind == platform::FileKind::RegularFile && is_runner_program_name(named))
            add_found(discovery.list, named, found_by_americas);
        else if (kind == platform::FileKind::Folder)
            add_programs_in_folder(discovery, named, found_by_americas);
    }
}

// Subfolders are those the listing marks as folders; a link or junction
// may lead anywhere, even back up, so it is passed over. Wine lists a link
// as a reparse point without its tag.
bool is_plain_folder(const WIN32_FIND_DATAW& entry) {
    if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return false;
    if ((entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) return true;
    // For a reparse point, Windows puts the tag in this field. Symbolic links, junctions and an
    // unknown tag of 0 are refused; a folder with another tag is searched like a plain one.
    const DWORD tag = entry.dwReserved0;
    return tag != IO_REPARSE_TAG_SYMLINK && tag != IO_REPARSE_TAG_MOUNT_POINT && tag != 0;
}

// Matches only "." and "..", which would lead back into the folder or up out of it. A name such as
// ".git" fails at its second character, and the third is read only after two dots.
bool is_dot_entry(const wchar_t* name) {
    return name[0] == L'.' && (name[1] == L'\0' || (name[1] == L'.' && name[2] == L'\0'));
}

// Looks at the folder and its direct subfolders but doesn't call itself, so the search goes no
// deeper than programs_in_folder does for each of them.
void scan_folder(Discovery& discovery, const path& folder, std::string_view found_by) {
    add_programs_in_folder(discovery, folder, found_by);
    WIN32_FIND_DATAW entry{};
    const path pattern = folder / L"*";
    platform::UniqueFindHandle listing(::FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &entry,
                                                          FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH));
    // A folder that can't be listed still keeps the programs found in it by name just above.
    if (!listing) return;
    std::size_t examined = 0;
    do {
        if (is_dot_entry(entry.cFileName)) continue;
        // Files count towards the limit too, which bounds the time spent in a folder with very
        // many entries. The dot entries don't count, and their continue still goes through the
        // loop condition that fetches the next entry.
        ++examined;
        if (is_plain_folder(entry)) add_programs_in_folder(discovery, folder / entry.cFileName, found_by);
    } while (examined < scanned_entries_limit && ::FindNextFileW(listing.get(), &entry));
}

}  // namespace

// The order is fixed: the folder itself, then bin, then target/release, and within each the order
// of the runner names.
std::vector<path> programs_in_folder(const path& folder) {
    std::vector<path> programs;
    for (std::wstring_view subfolder : searched_subfolders) {
        // Joining an empty subfolder would add a trailing separator to the path, so the folder is
        // used as it is.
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
    const path runner_folder = americas_runners_base(americas) / americas_sources_folder / text::path_from_utf8(runner_id);
    for (std::wstring_view relative : americas_program_paths) {
        path program = runner_folder / relative;
        // The path has to count as absolute before the disk is asked, since a relative one would
        // be looked up from the current folder.
        if (counts_as_absolute(program) && has_exe_extension(program) &&
            file_name_equals(program, larp_program.text()) && platform::is_existing_regular_file(program))
            return program;
    }
    return std::nullopt;
}

// There are three outcomes: a selection, an empty optional when no program was found, and an error
// when it is unclear which one is meant.
std::expected<std::optional<AmericasSelection>, std::string> americas_selected_runner(
    const AmericasLauncherFiles& americas) {
    // An id stored under either key settles the matter if its program exists, even when other
    // runners are installed; only without one are the remaining ids compared.
    if (auto selected = selection_by_key(americas, "SelectedRunnerId")) return selected;
    if (auto selected = selection_by_key(americas, "OneClickRunnerId")) return selected;

    // Ids that differ only in letter case find the same program on Windows'
    // file system: it is one runner, the first id's.
    std::optional<AmericasSelection> found;
    for (const std::string& id : americas_tried_ids(americas.config)) {
        auto program = americas_runner_program(americas, id);
        // Ids without a program on disk don't count, so one installed runner among several known
        // ids is still a clear choice.
        if (!program) continue;
        // This test must come before the error below: ids "Larp" and "larp" lead to one file and
        // are no conflict, while an id that leads to a second file is.
        if (found && is_same_program(*program, found->program)) continue;
        if (found) return std::unexpected(std::string(several_larp_runners));
        found = AmericasSelection{std::move(*program), id};
    }
    return found;
}

void read_vodka_config(const path& config_file, std::vector<RunnerCandidate>& list) {
    const auto document = read_json_file(config_file);
    if (!document) return;
    const VodkaConfigPaths named = vodka_config_paths(*document);

    const std::optional<path> mods_hint = named.mods_dir;
    std::optional<path> program = named.larp_exe;
    // If the configuration names no program that exists, the VODKA program beside the
    // configuration file stands in. Without that one either, nothing is added and the hints are
    // dropped.
    if (!program || !platform::is_existing_regular_file(*program)) {
        program = config_file.parent_path() / vodka_program.wide();
        if (!platform::is_existing_regular_file(*program)) return;
    }
    std::optional<path> game_hint;
    if (const auto& game_folder = named.game_dir) {
        path game = *game_folder / game_executable.wide();
        // The game is offered as a hint only if its executable exists; the mods folder is passed
        // on without a look at the disk.
        if (platform::is_existing_regular_file(game)) game_hint = std::move(game);
    }

    // The game hint is left out here and set below, so that one path serves both a new entry and
    // one that was listed already.
    add_candidate(list, RunnerCandidate{*program, std::string(found_by_vodka), mods_hint, std::nullopt});
    // The entry the candidate went into, even when it was listed already
    // under another letter case.
    const auto entry = std::find_if(list.begin(), list.end(),
                                    [&](const RunnerCandidate& candidate) { return is_same_program(candidate.exe, *program); });
    // A game hint that is already there stays, so the first configuration to supply one wins.
    if (entry != list.end() && !entry->game_hint) entry->game_hint = std::move(game_hint);
}

std::vector<RunnerCandidate> discover_runners(const AmericasLauncherFiles& americas, const path& launcher_folder) {
    Discovery discovery;
    std::vector<RunnerCandidate>& list = discovery.list;

    // The first test passes over the error for several runners, the second an empty selection.
    if (const auto selected = americas_selected_runner(americas); selected && *selected)
        add_found(list, (*selected)->program, fmt::format("AmericasLauncher ({})", (*selected)->id));

    // Comes after the selection, so a program that is both selected and named keeps the label with
    // its id.
    add_programs_named_in_config(discovery, americas.config);

    if (const auto app_data = absolute_environment_path(app_data_variable.c_str())) {
        const path vodka_config_file = *app_data / vodka_config_under_app_data.wide();
        if (platform::is_existing_regular_file(vodka_config_file)) read_vodka_config(vodka_config_file, list);
    }

    // The window passes no folder when it cannot find its own: search none
    // rather than whatever the current folder is.
    if (counts_as_absolute(launcher_folder)) {
        // For a launcher in C:\games\zelk, this covers that folder and its subfolders; the second
        // scan then covers C:\games and siblings such as C:\games\larp.
        scan_folder(discovery, launcher_folder, found_beside_launcher);
        if (const auto folder_above = parent_folder(launcher_folder))
            scan_folder(discovery, *folder_above, found_next_to_launcher_folder);
    }

    // A runner's own folder may hold the VODKA configuration that names it.
    std::vector<path> beside_programs;
    std::set<std::string> remembered;
    // The files are gathered first and read afterwards, because reading one may add to the list,
    // and growing a vector while looping over it would invalidate the loop.
    for (const RunnerCandidate& candidate : list) {
        const auto folder = parent_folder(candidate.exe);
        if (!folder) continue;
        path config_file = *folder / vodka_config.wide();
        // Several programs in one folder share a configuration file, which is then read once.
        if (platform::is_existing_regular_file(config_file) && remembered.insert(normalised_path_key(config_file)).second)
            beside_programs.push_back(std::move(config_file));
    }
    // Programs added here don't get their own folders checked in turn, so the search ends after
    // this one round.
    for (const path& config_file : beside_programs) read_vodka_config(config_file, list);

    // A VODKA configuration may name a program under any file name. The filter runs last so that a
    // configuration beside such a program has still been read before its entry goes.
    std::erase_if(list, [](const RunnerCandidate& candidate) { return !is_runner_program_name(candidate.exe); });
    return list;
}

}  // namespace zelk
