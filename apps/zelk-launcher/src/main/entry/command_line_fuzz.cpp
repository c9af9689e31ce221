// The option grammar on any arguments: the input cut at NUL bytes, each
// piece UTF-8 in which an unpaired surrogate may stand as its own three
// bytes (ED A0-BF 80-BF), as Windows can hand one over.
//
// Properties: no accepted command line holds two modes that exclude each
// other; a refusal is one of the grammar's own sentences, an unknown option
// named as it was typed; runner and mods folder come back absolute, the
// typed value when it was absolute, and the current folder is asked for
// only for a relative one.
#include "main/entry/command_line.h"
#include "zelk/fuzz/fuzz_input.h"
#include "zelk/text/path_text.h"
#include "zelk/text/utf.h"
#include "zelk/text/windows_path.h"

#include <algorithm>
#include <array>

namespace {

using zelk::CommandLineOptions;

std::u16string utf16_of_piece(std::string_view piece) {
    std::u16string units;
    std::size_t run = 0;
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(piece[i]); };
    for (std::size_t at = 0; at + 2 < piece.size();) {
        if (byte(at) == 0xED && byte(at + 1) >= 0xA0 && byte(at + 1) <= 0xBF && byte(at + 2) >= 0x80 &&
            byte(at + 2) <= 0xBF) {
            units += zelk::text::wide_from_utf8(piece.substr(run, at - run));
            units.push_back(static_cast<char16_t>(0xD000 | ((byte(at + 1) & 0x3F) << 6) | (byte(at + 2) & 0x3F)));
            at += 3;
            run = at;
        } else {
            ++at;
        }
    }
    units += zelk::text::wide_from_utf8(piece.substr(run));
    return units;
}

// The current folder is C:\Games; a value on another drive goes to that
// drive's root, as Windows makes it absolute when the drive has no current
// folder of its own.
struct CurrentFolder {
    int asked = 0;
    bool fails = false;

    std::expected<std::filesystem::path, std::string> operator()(const std::filesystem::path& relative) {
        ++asked;
        if (fails) return std::unexpected(std::string("The directory is gone."));
        std::filesystem::path joined = zelk::text::windows_path_join(zelk::text::path_from_utf8("C:\\Games"), relative);
        if (zelk::text::is_absolute_windows_path(joined)) return joined;
        std::filesystem::path::string_type text = joined.native();
        text.insert(2, 1, '\\');
        return std::filesystem::path(std::move(text));
    }
};

bool is_value_option(const std::u16string& argument) {
    return argument == u"--runner" || argument == u"--profile" || argument == u"--mods-dir" ||
           argument == u"--americas-dir";
}

}  // namespace

ZELK_FUZZ_TARGET(input) {
    zelk::fuzz::InputReader reader(input.bytes);
    const bool folder_fails = (reader.take<std::uint8_t>() & 1) != 0;
    std::vector<std::u16string> arguments;
    for (std::string_view piece : zelk::fuzz::pieces_between_nuls(reader.rest_text()))
        arguments.push_back(utf16_of_piece(piece));

    CurrentFolder folder{.fails = folder_fails};
    const auto parsed = zelk::parse_command_line(
        arguments, [&](const std::filesystem::path& relative) { return folder(relative); });

    // How many values the grammar must have made absolute before it stopped:
    // those of --runner and --mods-dir that are not absolute as typed.
    int relative_values = 0;
    for (std::size_t index = 0; index + 1 < arguments.size(); ++index) {
        const std::u16string& argument = arguments[index];
        if (argument == u"-h" || argument == u"/?" || argument == u"--help" || argument == u"--verify-host-package")
            break;
        if (!is_value_option(argument)) continue;
        if ((argument == u"--runner" || argument == u"--mods-dir") &&
            !zelk::text::is_absolute_windows_path(zelk::text::path_from_utf16(arguments[index + 1])))
            ++relative_values;
        ++index;
    }
    ZELK_FUZZ_EXPECT(folder.asked <= relative_values);

    if (!parsed) {
        const std::string& message = parsed.error();
        static constexpr std::array<std::string_view, 7> sentences = {
            "--runner requires the runner's program",
            "--profile requires a file",
            "--mods-dir requires a folder",
            "--americas-dir requires a folder",
            "--open-mods cannot be combined with --check, --setup or --install-only.",
            "--check and --setup cannot be combined.",
            "The directory is gone.",
        };
        if (message.starts_with("Unknown option: ")) {
            const std::string typed = message.substr(16);
            ZELK_FUZZ_EXPECT(std::any_of(arguments.begin(), arguments.end(), [&](const std::u16string& argument) {
                return zelk::text::utf8_from_wide(argument) == typed;
            }));
        } else {
            ZELK_FUZZ_EXPECT(std::find(sentences.begin(), sentences.end(), message) != sentences.end());
        }
        if (message == "The directory is gone.") ZELK_FUZZ_EXPECT(folder_fails && folder.asked == 1);
        return;
    }
    if (std::holds_alternative<zelk::HelpRequested>(*parsed) || std::holds_alternative<zelk::VersionRequested>(*parsed))
        return;

    const CommandLineOptions& options = std::get<CommandLineOptions>(*parsed);
    if (!options.verify_host_package) ZELK_FUZZ_EXPECT(folder.asked == relative_values);
    if (!options.verify_host_package) {
        ZELK_FUZZ_EXPECT(!(options.open_mods && (options.check || options.setup || options.install_only)));
        ZELK_FUZZ_EXPECT(!(options.check && options.setup));
    }
    for (const auto* made_absolute : {&options.runner, &options.mods_dir})
        if (*made_absolute) ZELK_FUZZ_EXPECT(zelk::text::is_absolute_windows_path(**made_absolute));
}
