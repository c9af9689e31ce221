// The console face's option grammar.
#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <variant>

namespace zelk {

inline constexpr std::string_view usage_line =
    "launcher.bat [--check | --install-only | --setup | --open-mods | --list] [--runner EXE] [--profile FILE] "
    "[--mods-dir FOLDER]";

struct CommandLineOptions {
    bool check = false;
    bool setup = false;
    bool install_only = false;
    bool open_mods = false;
    bool list = false;
    // Parsing stopped at --verify-host-package: only the host check runs.
    bool verify_host_package = false;
    std::optional<std::filesystem::path> runner;        // made absolute
    std::optional<std::filesystem::path> profile;       // as typed
    std::optional<std::filesystem::path> mods_dir;      // made absolute
    std::optional<std::filesystem::path> americas_dir;  // as typed
};

// -h, /? or --help was given: report the usage line and end with success.
struct HelpRequested {};
// --version was given: report the version line and end with success.
struct VersionRequested {};

using ParsedCommandLine = std::variant<CommandLineOptions, HelpRequested, VersionRequested>;

// A relative path made absolute, asked for only when a value is relative:
// the current folder joined with it, or for a value such as D:larp.exe or
// \larp.exe the current folder of that drive, or that drive's root, as
// Windows makes them. The error is the platform's text.
using MakeAbsolute = std::function<std::expected<std::filesystem::path, std::string>(const std::filesystem::path&)>;

// Parses the arguments after the program's name (UTF-16 units as Windows
// hands them over), strictly left to right, then applies the combination
// rules. No OS needed: the caller makes relative values absolute.
std::expected<ParsedCommandLine, std::string> parse_command_line(std::span<const std::u16string> arguments,
                                                                 const MakeAbsolute& make_absolute);

}  // namespace zelk
