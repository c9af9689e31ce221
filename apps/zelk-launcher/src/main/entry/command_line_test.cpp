#include "main/entry/command_line.h"

#include "zelk/text/path_text.h"
#include "zelk/text/windows_path.h"

#include <gtest/gtest.h>

#include <vector>

namespace zelk {
namespace {

// Paths as Windows hands them over, in both builds.
std::filesystem::path windows(std::u16string_view text) { return text::path_from_utf16(text); }

const std::filesystem::path games = windows(u"C:\\Games");

// The real making absolute is Windows' own, shown on two drives by the
// console's process tests; here the current folder is C:\Games.
std::expected<std::filesystem::path, std::string> in_games(const std::filesystem::path& relative) {
    return text::windows_path_join(games, relative);
}
std::expected<std::filesystem::path, std::string> unreadable(const std::filesystem::path&) {
    return std::unexpected("The directory is gone.");
}

std::expected<ParsedCommandLine, std::string> parse(std::vector<std::u16string> arguments,
                                                    MakeAbsolute make_absolute = in_games) {
    return parse_command_line(arguments, make_absolute);
}

CommandLineOptions options_of(std::vector<std::u16string> arguments) {
    auto parsed = parse(std::move(arguments));
    EXPECT_TRUE(parsed.has_value()) << parsed.error();
    return std::get<CommandLineOptions>(parsed.value());
}

struct RefusedCase {
    std::vector<std::u16string> arguments;
    std::string message;
};

class RefusedCommandLine : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedCommandLine, EndsWithItsMessage) {
    auto parsed = parse(GetParam().arguments);
    ASSERT_FALSE(parsed.has_value());
    EXPECT_EQ(parsed.error(), GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(
    Grammar, RefusedCommandLine,
    ::testing::Values(
        RefusedCase{{u"--Check"}, "Unknown option: --Check"},
        RefusedCase{{u""}, "Unknown option: "},
        RefusedCase{{u"larp.exe"}, "Unknown option: larp.exe"},
        RefusedCase{{u"--check", u"-H"}, "Unknown option: -H"},
        RefusedCase{{std::u16string(u"--ch\xD800" u"eck")}, "Unknown option: --ch\xEF\xBF\xBD" "eck"},
        RefusedCase{{u"--runner"}, "--runner requires the runner's program"},
        RefusedCase{{u"--check", u"--profile"}, "--profile requires a file"},
        RefusedCase{{u"--mods-dir"}, "--mods-dir requires a folder"},
        RefusedCase{{u"--americas-dir"}, "--americas-dir requires a folder"},
        RefusedCase{{u"--open-mods", u"--install-only"},
                    "--open-mods cannot be combined with --check, --setup or --install-only."},
        RefusedCase{{u"--check", u"--open-mods"},
                    "--open-mods cannot be combined with --check, --setup or --install-only."},
        // The open-mods rule is checked first.
        RefusedCase{{u"--check", u"--setup", u"--open-mods"},
                    "--open-mods cannot be combined with --check, --setup or --install-only."},
        RefusedCase{{u"--setup", u"--check"}, "--check and --setup cannot be combined."},
        RefusedCase{{u"--open-mods", u"--setup"},
                    "--open-mods cannot be combined with --check, --setup or --install-only."}));

TEST(CommandLine, HelpEndsParsingWithoutLookingFurther) {
    for (const char16_t* help : {u"-h", u"/?", u"--help"}) {
        auto parsed = parse({u"--profile", u"x", help, u"--bogus"});
        ASSERT_TRUE(parsed.has_value()) << parsed.error();
        EXPECT_TRUE(std::holds_alternative<HelpRequested>(*parsed));
    }
}

// --version, like --help, ends parsing where it stands: what comes before it
// is still parsed, what comes after it is never looked at.
TEST(CommandLine, VersionEndsParsingWithoutLookingFurther) {
    for (const std::vector<std::u16string>& arguments :
         {std::vector<std::u16string>{u"--version"}, {u"--check", u"--setup", u"--version"},
          {u"--version", u"--bogus", u"--runner"}, {u"--profile", u"--help", u"--version"}}) {
        auto parsed = parse(arguments);
        ASSERT_TRUE(parsed.has_value()) << parsed.error();
        EXPECT_TRUE(std::holds_alternative<VersionRequested>(*parsed));
    }
    EXPECT_EQ(parse({u"--Version"}).error(), "Unknown option: --Version");
    EXPECT_EQ(parse({u"--bogus", u"--version"}).error(), "Unknown option: --bogus");
    EXPECT_TRUE(std::holds_alternative<HelpRequested>(*parse({u"--help", u"--version"})));
}

TEST(CommandLine, VerifyHostPackageStopsParsingAndSkipsTheCombinationRules) {
    const auto options = options_of({u"--check", u"--setup", u"--verify-host-package", u"--bogus"});
    EXPECT_TRUE(options.verify_host_package);
    EXPECT_TRUE(options.check);
}

TEST(CommandLine, ValuesAreTakenWhateverTheyLookLike) {
    const auto options = options_of({u"--runner", u"--check", u"--profile", u"--help"});
    EXPECT_FALSE(options.check);
    EXPECT_EQ(options.runner, windows(u"C:\\Games\\--check"));
    EXPECT_EQ(options.profile, windows(u"--help"));
}

TEST(CommandLine, RunnerAndModsFolderAreMadeAbsoluteProfileAndAmericasAreKept) {
    const auto options = options_of({u"--runner", u"larp.exe", u"--mods-dir", u"D:\\M", u"--profile", u"p.json",
                                     u"--americas-dir", u"al"});
    EXPECT_EQ(options.runner, windows(u"C:\\Games\\larp.exe"));
    EXPECT_EQ(options.mods_dir, windows(u"D:\\M"));
    EXPECT_EQ(options.profile, windows(u"p.json"));
    EXPECT_EQ(options.americas_dir, windows(u"al"));
}

struct KeptPathCase {
    const char16_t* option;
    const char16_t* value;
};

class AbsoluteValue : public ::testing::TestWithParam<KeptPathCase> {};

// Network and long-form paths are absolute too: joined to the current
// folder they would name a different, wrong file.
TEST_P(AbsoluteValue, StaysAsItIs) {
    const auto options = options_of({GetParam().option, GetParam().value});
    const auto& path = std::u16string(GetParam().option) == u"--runner" ? options.runner : options.mods_dir;
    EXPECT_EQ(path, windows(GetParam().value));
}

INSTANTIATE_TEST_SUITE_P(Paths, AbsoluteValue,
                         ::testing::Values(KeptPathCase{u"--runner", u"\\\\server\\share\\larp.exe"},
                                           KeptPathCase{u"--runner", u"\\\\?\\C:\\Runner\\larp.exe"},
                                           KeptPathCase{u"--runner", u"c:/runner/larp.exe"},
                                           KeptPathCase{u"--mods-dir", u"\\\\server\\share\\Mods"},
                                           KeptPathCase{u"--mods-dir", u"\\\\?\\UNC\\server\\share\\Mods"}));

TEST(CommandLine, LastValueWinsAndFlagsMayRepeat) {
    const auto options = options_of({u"--list", u"--list", u"--runner", u"a.exe", u"--runner", u"b.exe"});
    EXPECT_TRUE(options.list);
    EXPECT_EQ(options.runner, windows(u"C:\\Games\\b.exe"));
    // Every option that takes a value, the kept ones as well as the made absolute.
    const auto others = options_of({u"--profile", u"first.json", u"--mods-dir", u"M1", u"--americas-dir", u"A1",
                                    u"--profile", u"second.json", u"--mods-dir", u"M2", u"--americas-dir", u"A2"});
    EXPECT_EQ(others.profile, windows(u"second.json"));
    EXPECT_EQ(others.mods_dir, windows(u"C:\\Games\\M2"));
    EXPECT_EQ(others.americas_dir, windows(u"A2"));
}

TEST(CommandLine, ValuesNeedNotBeValidUnicode) {
    const std::u16string odd = std::u16string(u"r\xDC00.exe");
    const auto options = options_of({u"--runner", odd});
    EXPECT_EQ(options.runner, windows(u"C:\\Games\\" + odd));
}

TEST(CommandLine, AcceptedCombinations) {
    EXPECT_TRUE(options_of({u"--check", u"--install-only"}).install_only);
    EXPECT_TRUE(options_of({u"--setup", u"--install-only"}).setup);
    EXPECT_TRUE(options_of({u"--list", u"--setup"}).list);
}

TEST(CommandLine, UnreadableCurrentDirectoryEndsTheRunOnlyWhenNeeded) {
    auto needed = parse({u"--runner", u"larp.exe"}, unreadable);
    ASSERT_FALSE(needed.has_value());
    EXPECT_EQ(needed.error(), "The directory is gone.");
    EXPECT_TRUE(parse({u"--runner", u"C:\\R\\larp.exe", u"--profile", u"p"}, unreadable).has_value());
}

}  // namespace
}  // namespace zelk
