/*
 * Builds the environment and the paths a runner is started with. An environment block is parsed
 * into a list of variables, game_environment edits a copy of such a list for the resolved runner,
 * and environment_block turns a list back into the sorted form for process creation. Lookups and
 * edits share one name comparison that ignores ASCII case, so spellings such as "Path" and "PATH"
 * are one variable. Later edits win over earlier ones, which makes the order of steps in
 * game_environment part of its result.
 */
#include "main/install/game_environment.h"

#include "runners/runner_contract.h"
#include "zelk/text/utf.h"

#include <algorithm>
#include <array>

namespace zelk {
namespace {

// Only a to z change; other characters, accented letters included, are compared as they are,
// whatever the locale.
char16_t upper_ascii(char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - u'a' + u'A') : c; }

// The sizes must be compared first: std::equal is given no end for `b` and would read past a
// shorter one.
bool same_name(std::u16string_view a, std::u16string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char16_t x, char16_t y) {
               return upper_ascii(x) == upper_ascii(y);
           });
}

// Compares upper-case forms, which matters for characters between the two alphabets: "Ab" comes
// before "A_" because 'B' (0x42) is below '_' (0x5F), while 'b' (0x62) is not.
bool name_before(std::u16string_view a, std::u16string_view b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                        [](char16_t x, char16_t y) { return upper_ascii(x) < upper_ascii(y); });
}


// The kind tables and the contract keep their names as wide texts; all of
// them are ASCII.
std::u16string u16_of(std::wstring_view ascii) { return {ascii.begin(), ascii.end()}; }
template <std::size_t Size>
std::u16string u16_of(const AsciiName<Size>& name) {
    return u16_of(name.wide());
}
std::u16string u16_of(std::string_view utf8) { return text::wide_from_utf8(utf8); }
std::u16string u16_of(const std::filesystem::path& path) { return path.u16string(); }

// Edits a private copy of the list. Setting a name first removes every entry that matches it, so a
// name that has been set occurs once even if the inherited list held it twice.
class EnvironmentChanges {
public:
    explicit EnvironmentChanges(EnvironmentVariables variables) : variables_(std::move(variables)) {}

    void remove(std::u16string_view name) {
        std::erase_if(variables_, [&](const EnvironmentVariable& variable) { return same_name(variable.name, name); });
    }
    void set(std::u16string name, std::u16string value) {
        // Must run before `name` is moved from. The new entry goes to the end with the new
        // spelling; the order is settled later by environment_block.
        remove(name);
        variables_.push_back({std::move(name), std::move(value)});
    }
    // Hands the list over by moving it, so this is the last call on the object.
    EnvironmentVariables take() { return std::move(variables_); }

private:
    EnvironmentVariables variables_;
};

// Launch variables never override the folders the launcher itself names.
constexpr std::array<std::wstring_view, 4> folder_variables = {
    runner_contract::larp_mods_variable.wide(), runner_contract::larp_mods_dir_variable.wide(), runner_contract::larp_data_dir_variable.wide(),
    runner_contract::larp_cache_dir_variable.wide()};

}  // namespace

// A path such as "C:/" is its own parent, so the has_relative_path checks give an empty folder
// there instead of the drive root.
GameStartPaths game_start_paths(const ResolvedRunner& runner) {
    const std::filesystem::path logs = runner.local_app_data / runner_contract::logs_folder.wide();
    return {
        .game_folder = runner.game_exe.has_relative_path() ? runner.game_exe.parent_path() : std::filesystem::path(),
        .runner_folder = runner.exe.has_relative_path() ? runner.exe.parent_path() : std::filesystem::path(),
        .logs_folder = logs,
        .game_log = logs / runner_contract::game_log.wide(),
        .host_log = runner.local_app_data / runner_contract::host_log.wide(),
        .client_module = runner.mods_folder / runner_contract::client_module.wide(),
    };
}

EnvironmentVariables parse_environment_block(std::u16string_view block) {
    EnvironmentVariables variables;
    while (!block.empty() && block.front() != u'\0') {
        // Without a closing NUL `find` returns npos; the minimum then makes the entry run to the
        // end of the text.
        const std::size_t end = std::min(block.find(u'\0'), block.size());
        const std::u16string_view entry = block.substr(0, end);
        // Skips the entry and its NUL, clamped because the last entry may have none.
        block.remove_prefix(std::min(end + 1, block.size()));
        // The first character belongs to the name even when it is "=".
        const std::size_t equals = entry.find(u'=', 1);
        // An entry without "=" after its first character is dropped. "=C:=C:\work" splits at index
        // 3 into "=C:" and "C:\work".
        if (equals == std::u16string_view::npos) continue;
        variables.push_back({std::u16string(entry.substr(0, equals)), std::u16string(entry.substr(equals + 1))});
    }
    return variables;
}

std::u16string environment_block(const EnvironmentVariables& variables) {
    EnvironmentVariables sorted = variables;
    // Stable, so entries whose names differ only in case keep their order.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const EnvironmentVariable& a, const EnvironmentVariable& b) { return name_before(a.name, b.name); });
    std::u16string block;
    for (const auto& variable : sorted) {
        block += variable.name;
        block += u'=';
        block += variable.value;
        block += u'\0';
    }
    // An empty list still needs two NULs; otherwise the last entry's NUL is the first of them.
    if (sorted.empty()) block += u'\0';
    block += u'\0';
    return block;
}

// Returns the first match as a pointer into `variables`, valid only until that list changes or
// goes away.
const std::u16string* find_variable(const EnvironmentVariables& variables, std::u16string_view name) {
    const auto found = std::find_if(variables.begin(), variables.end(),
                                    [&](const EnvironmentVariable& variable) { return same_name(variable.name, name); });
    return found == variables.end() ? nullptr : &found->value;
}

EnvironmentVariables game_environment(const EnvironmentVariables& launcher_environment, const ResolvedRunner& runner) {
    const GameStartPaths paths = game_start_paths(runner);
    EnvironmentChanges environment(launcher_environment);

    for (const std::wstring_view name : kind_variables_removed(runner.kind)) environment.remove(u16_of(name));
    // LaunchEnv is ordered by name in byte order already.
    for (const auto& [name_text, value] : runner.launch_env) {
        const std::u16string name = u16_of(std::string_view(name_text));
        const bool names_a_folder = std::any_of(folder_variables.begin(), folder_variables.end(),
                                                [&](std::wstring_view folder) { return same_name(name, u16_of(folder)); });
        // The user's own value wins over the launch options.
        if (names_a_folder || find_variable(launcher_environment, name) != nullptr) continue;
        environment.set(name, u16_of(std::string_view(value)));
    }
    // Comes after the launch variables so that the kind's own switches replace them.
    for (const auto& setting : kind_variables_set(runner.kind)) environment.set(u16_of(setting.name), u16_of(setting.value));

    environment.set(u16_of(runner_contract::local_app_data_variable), u16_of(runner.local_app_data));
    environment.set(u16_of(runner_contract::larp_game_dir_variable), u16_of(paths.game_folder));
    environment.set(u16_of(runner_contract::larp_game_exe_variable), u16_of(runner.game_exe));
    environment.set(u16_of(runner_contract::zelk_client_dll_variable), u16_of(paths.client_module));
    environment.set(u16_of(runner_contract::zelk_runner_variable), u16_of(kind_id(runner.kind)));
    environment.set(u16_of(runner_contract::zelk_host_log_variable), u16_of(paths.host_log));
    for (const std::string_view name : mods_folder_variables(runner.kind))
        environment.set(u16_of(name), u16_of(runner.mods_folder));
    // Without an imposed folder nothing is set, and an inherited value stays.
    if (runner.data_folder) environment.set(u16_of(runner_contract::larp_data_dir_variable), u16_of(*runner.data_folder));
    if (runner.cache_folder) environment.set(u16_of(runner_contract::larp_cache_dir_variable), u16_of(*runner.cache_folder));
    return environment.take();
}

}  // namespace zelk
