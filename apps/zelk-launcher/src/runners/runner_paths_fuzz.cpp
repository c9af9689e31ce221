// The path grammar that every path of a setting, a JSON file or the
// command line goes through: the root, the folder above, the file name and
// its extension, the join, the key that tells two programs apart, and the
// program-name rule. The input is a path, a NUL byte and a name to join.
//
// Properties: the folder above a path is a shorter start of it, and
// walking up always ends; a path is its folder, separators and file name;
// the folder above an absolute path is absolute; an absolute name joins as
// itself, and a name without a drive joins under an absolute folder to an
// absolute path; a key is its own key; a runner program name is one of the
// seven in some letter case.
#include "runners/kind_rules.h"
#include "runners/runner_paths.h"
#include "runners/runner_records.h"
#include "zelk/fuzz/fuzz_input.h"
#include "zelk/text/path_text.h"
#include "zelk/text/windows_path.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace {

using PathText = std::filesystem::path::string_type;

bool only_separators(std::string_view text) { return text.find_first_not_of("\\/") == std::string_view::npos; }

}  // namespace

ZELK_FUZZ_TARGET(input) {
    const auto pieces = zelk::fuzz::pieces_between_nuls(input.text());
    const std::filesystem::path path = zelk::text::path_from_utf8(pieces[0]);
    const std::filesystem::path name = zelk::text::path_from_utf8(pieces.size() > 1 ? pieces[1] : "larp.exe");
    const std::string& text = path.native();

    const auto parent = zelk::parent_folder(path);
    if (zelk::text::is_top_of_windows_tree(path)) ZELK_FUZZ_EXPECT(!parent);
    const std::string file_name = zelk::text::windows_file_name(path).native();
    ZELK_FUZZ_EXPECT(text.ends_with(file_name) && file_name.find_first_of("\\/") == std::string::npos);
    if (parent) {
        const std::string& above = parent->native();
        ZELK_FUZZ_EXPECT(above.size() < text.size() && text.starts_with(above));
        if (!file_name.empty()) {
            ZELK_FUZZ_EXPECT(above.size() + file_name.size() <= text.size());
            ZELK_FUZZ_EXPECT(only_separators(
                std::string_view(text).substr(above.size(), text.size() - above.size() - file_name.size())));
        }
        if (zelk::counts_as_absolute(path)) ZELK_FUZZ_EXPECT(zelk::counts_as_absolute(*parent));
    }
    std::size_t steps = 0;
    for (auto folder = parent; folder; folder = zelk::parent_folder(*folder)) ZELK_FUZZ_EXPECT(++steps <= text.size());

    const std::string extension = zelk::text::windows_extension(path).native();
    if (!extension.empty()) ZELK_FUZZ_EXPECT(extension.starts_with('.') && file_name.ends_with(extension));

    const std::filesystem::path joined = zelk::text::windows_path_join(path, name);
    if (zelk::text::is_absolute_windows_path(name)) ZELK_FUZZ_EXPECT(joined == name);
    const std::string& added = name.native();
    const bool name_has_drive = added.size() >= 2 && added[1] == ':';
    if (zelk::text::is_absolute_windows_path(path) && !name_has_drive)
        ZELK_FUZZ_EXPECT(zelk::text::is_absolute_windows_path(joined));

    const std::string key = zelk::normalised_path_key(path);
    ZELK_FUZZ_EXPECT(zelk::normalised_path_key(zelk::text::path_from_utf8(key)) == key);

    const std::array<std::string_view, 7> names = {"larp.exe",   "vodka.exe", "victory.exe", "MiniXS.exe",
                                                   "darner.exe", "jaxe.exe",  "Foxhound.exe"};
    ZELK_FUZZ_EXPECT(zelk::is_runner_program_name(path) ==
                     std::any_of(names.begin(), names.end(),
                                 [&](std::string_view runner) { return zelk::file_name_equals(path, runner); }));
}
