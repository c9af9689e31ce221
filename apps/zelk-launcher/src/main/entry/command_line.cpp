#include "main/entry/command_line.h"

#include "zelk/text/path_text.h"
#include "zelk/text/utf.h"
#include "zelk/text/windows_path.h"

#include <fmt/format.h>

namespace zelk {
namespace {

enum class Option {
    Help,
    Version,
    Check,
    Setup,
    InstallOnly,
    OpenMods,
    List,
    Runner,
    Profile,
    ModsDir,
    AmericasDir,
    VerifyHostPackage,
};

struct OptionSpelling {
    std::u16string_view text;
    Option option;
};

constexpr OptionSpelling option_spellings[] = {
    {u"-h", Option::Help},
    {u"/?", Option::Help},
    {u"--help", Option::Help},
    {u"--version", Option::Version},
    {u"--check", Option::Check},
    {u"--setup", Option::Setup},
    {u"--install-only", Option::InstallOnly},
    {u"--open-mods", Option::OpenMods},
    {u"--list", Option::List},
    {u"--runner", Option::Runner},
    {u"--profile", Option::Profile},
    {u"--mods-dir", Option::ModsDir},
    {u"--americas-dir", Option::AmericasDir},
    {u"--verify-host-package", Option::VerifyHostPackage},
};

std::optional<Option> option_named(const std::u16string& argument) {
    // A lone surrogate can never equal an option, so comparing the UTF-16
    // units byte for byte is the same as comparing valid Unicode.
    for (const auto& spelling : option_spellings)
        if (argument == spelling.text) return spelling.option;
    return std::nullopt;
}

std::string_view missing_value_message(Option option) {
    switch (option) {
        case Option::Runner: return "--runner requires the runner's program";
        case Option::Profile: return "--profile requires a file";
        case Option::ModsDir: return "--mods-dir requires a folder";
        default: return "--americas-dir requires a folder";
    }
}

std::expected<void, std::string> check_combinations(const CommandLineOptions& options) {
    if (options.open_mods && (options.check || options.setup || options.install_only))
        return std::unexpected("--open-mods cannot be combined with --check, --setup or --install-only.");
    if (options.check && options.setup) return std::unexpected("--check and --setup cannot be combined.");
    return {};
}

}  // namespace

std::expected<ParsedCommandLine, std::string> parse_command_line(std::span<const std::u16string> arguments,
                                                                 const MakeAbsolute& make_absolute) {
    CommandLineOptions options;
    const auto made_absolute = [&](const std::u16string& value) -> std::expected<std::filesystem::path, std::string> {
        std::filesystem::path typed = text::path_from_utf16(value);
        if (text::is_absolute_windows_path(typed)) return typed;
        // Joined with the current folder, D:larp.exe would stay relative and
        // count as no runner named at all.
        return make_absolute(typed);
    };

    for (std::size_t index = 0; index < arguments.size(); ++index) {
        const std::u16string& argument = arguments[index];
        const auto option = option_named(argument);
        if (!option) return std::unexpected(fmt::format("Unknown option: {}", text::utf8_from_wide(argument)));

        const bool takes_value = *option == Option::Runner || *option == Option::Profile ||
                                 *option == Option::ModsDir || *option == Option::AmericasDir;
        const std::u16string* value = nullptr;
        if (takes_value) {
            if (index + 1 >= arguments.size()) return std::unexpected(std::string(missing_value_message(*option)));
            value = &arguments[++index];
        }

        switch (*option) {
            case Option::Help: return HelpRequested{};
            case Option::Version: return VersionRequested{};
            case Option::VerifyHostPackage: options.verify_host_package = true; return options;
            case Option::Check: options.check = true; break;
            case Option::Setup: options.setup = true; break;
            case Option::InstallOnly: options.install_only = true; break;
            case Option::OpenMods: options.open_mods = true; break;
            case Option::List: options.list = true; break;
            case Option::Profile: options.profile = text::path_from_utf16(*value); break;
            case Option::AmericasDir: options.americas_dir = text::path_from_utf16(*value); break;
            case Option::Runner:
            case Option::ModsDir: {
                auto path = made_absolute(*value);
                if (!path) return std::unexpected(path.error());
                (*option == Option::Runner ? options.runner : options.mods_dir) = std::move(*path);
                break;
            }
        }
    }
    if (auto combined = check_combinations(options); !combined) return std::unexpected(combined.error());
    return options;
}

}  // namespace zelk
