#include "main/entry/command_line.h"

#include <gtest/gtest.h>

#include <vector>

namespace zelk {
namespace {

const std::filesystem::path games = L"C:\\Games";

// The real making absolute is Windows' own, shown on two drives by the
// console's process tests; here the current folder is C:\Games.
std::expected<std::filesystem::path, std::string> in_games(const std::filesystem::path& relative) {
    return games / relative;
}
std::expected<std::filesystem::path, std::string> unreadable(const std::filesystem::path&) {
    return std::unexpected("The directory is gone.");
}

std::expected<ParsedCommandLine, std::string> parse(std::vector<std::wstring> arguments,
                                                    MakeAbsolute make_absolute = in_games) {
    return parse_command_line(arguments, make_absolute);
}

CommandLineOptions options_of(std::vector<std::wstring> arguments) {
    auto parsed = parse(std::move(arguments));
    EXPECT_TRUE(parsed.has_value()) << parsed.error();
    return std::get<CommandLineOptions>(parsed.value());
}

struct RefusedCase {
    std::vector<std::wstring> arguments;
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
        RefusedCase{{L"--Check"}, "Unknown option: --Check"},
        RefusedCase{{L""}, "Unknown option: "},
        RefusedCase{{L"larp.exe"}, "Unknown option: larp.exe"},
        RefusedCase{{L"--check", L"-H"}, "Unknown option: -H"},
        RefusedCase{{std::wstring(L"--ch\xD800" L"eck")}, "Unknown option: --ch\xEF\xBF\xBD" "eck"},
        RefusedCase{{L"--runner"}, "--runner requires the runner's program"},
        RefusedCase{{L"--check", L"--profile"}, "--profile requires a file"},
        RefusedCase{{L"--mods-dir"}, "--mods-dir requires a folder"},
        RefusedCase{{L"--americas-dir"}, "--americas-dir requires a folder"},
        RefusedCase{{L"--open-mods", L"--install-only"},
                    "--open-mods cannot be combined with --check, --setup or --install-only."},
        RefusedCase{{L"--check", L"--open-mods"},
                    "--open-mods cannot be combined with --check, --setup or --install-only."},
        // The open-mods rule is checked first.
        RefusedCase{{L"--check", L"--setup", L"--open-mods"},
                    "--open-mods cannot be combined with --check, --setup or --install-only."},
        RefusedCase{{L"--setup", L"--check"}, "--check and --setup cannot be combined."},
        RefusedCase{{L"--open-mods", L"--setup"},
                    "--open-mods cannot be combined with --check, --setup or --install-only."}));

TEST(CommandLine, HelpEndsParsingWithoutLookingFurther) {
    for (const wchar_t* help : {L"-h", L"/?", L"--help"}) {
        auto parsed = parse({L"--profile", L"x", help, L"--bogus"});
        ASSERT_TRUE(parsed.has_value()) << parsed.error();
        EXPECT_TRUE(std::holds_alternative<HelpRequested>(*parsed));
    }
}

TEST(CommandLine, VerifyHostPackageStopsParsingAndSkipsTheCombinationRules) {
    const auto options = options_of({L"--check", L"--setup", L"--verify-host-package", L"--bogus"});
    EXPECT_TRUE(options.verify_host_package);
    EXPECT_TRUE(options.check);
}

TEST(CommandLine, ValuesAreTakenWhateverTheyLookLike) {
    const auto options = options_of({L"--runner", L"--check", L"--profile", L"--help"});
    EXPECT_FALSE(options.check);
    EXPECT_EQ(options.runner, games / L"--check");
    EXPECT_EQ(options.profile, std::filesystem::path(L"--help"));
}

TEST(CommandLine, RunnerAndModsFolderAreMadeAbsoluteProfileAndAmericasAreKept) {
    const auto options = options_of({L"--runner", L"larp.exe", L"--mods-dir", L"D:\\M", L"--profile", L"p.json",
                                     L"--americas-dir", L"al"});
    EXPECT_EQ(options.runner, std::filesystem::path(L"C:\\Games\\larp.exe"));
    EXPECT_EQ(options.mods_dir, std::filesystem::path(L"D:\\M"));
    EXPECT_EQ(options.profile, std::filesystem::path(L"p.json"));
    EXPECT_EQ(options.americas_dir, std::filesystem::path(L"al"));
}

struct KeptPathCase {
    const wchar_t* option;
    const wchar_t* value;
};

class AbsoluteValue : public ::testing::TestWithParam<KeptPathCase> {};

// Network and long-form paths are absolute too: joined to the current
// folder they would name a different, wrong file.
TEST_P(AbsoluteValue, StaysAsItIs) {
    const auto options = options_of({GetParam().option, GetParam().value});
    const auto& path = std::wstring(GetParam().option) == L"--runner" ? options.runner : options.mods_dir;
    EXPECT_EQ(path, std::filesystem::path(GetParam().value));
}

INSTANTIATE_TEST_SUITE_P(Paths, AbsoluteValue,
                         ::testing::Values(KeptPathCase{L"--runner", L"\\\\server\\share\\larp.exe"},
                                           KeptPathCase{L"--runner", L"\\\\?\\C:\\Runner\\larp.exe"},
                                           KeptPathCase{L"--runner", L"c:/runner/larp.exe"},
                                           KeptPathCase{L"--mods-dir", L"\\\\server\\share\\Mods"},
                                           KeptPathCase{L"--mods-dir", L"\\\\?\\UNC\\server\\share\\Mods"}));

TEST(CommandLine, LastValueWinsAndFlagsMayRepeat) {
    const auto options = options_of({L"--list", L"--list", L"--runner", L"a.exe", L"--runner", L"b.exe"});
    EXPECT_TRUE(options.list);
    EXPECT_EQ(options.runner, games / L"b.exe");
    // Every option that takes a value, the kept ones as well as the made absolute.
    const auto others = options_of({L"--profile", L"first.json", L"--mods-dir", L"M1", L"--americas-dir", L"A1",
                                    L"--profile", L"second.json", L"--mods-dir", L"M2", L"--americas-dir", L"A2"});
    EXPECT_EQ(others.profile, std::filesystem::path(L"second.json"));
    EXPECT_EQ(others.mods_dir, games / L"M2");
    EXPECT_EQ(others.americas_dir, std::filesystem::path(L"A2"));
}

TEST(CommandLine, ValuesNeedNotBeValidUnicode) {
    const std::wstring odd = std::wstring(L"r\xDC00.exe");
    const auto options = options_of({L"--runner", odd});
    EXPECT_EQ(options.runner, games / odd);
}

TEST(CommandLine, AcceptedCombinations) {
    EXPECT_TRUE(options_of({L"--check", L"--install-only"}).install_only);
    EXPECT_TRUE(options_of({L"--setup", L"--install-only"}).setup);
    EXPECT_TRUE(options_of({L"--list", L"--setup"}).list);
}

TEST(CommandLine, UnreadableCurrentDirectoryEndsTheRunOnlyWhenNeeded) {
    auto needed = parse({L"--runner", L"larp.exe"}, unreadable);
    ASSERT_FALSE(needed.has_value());
    EXPECT_EQ(needed.error(), "The directory is gone.");
    EXPECT_TRUE(parse({L"--runner", L"C:\\R\\larp.exe", L"--profile", L"p"}, unreadable).has_value());
}

}  // namespace
}  // namespace zelk
