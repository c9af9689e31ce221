// The README.txt of the release zip, as the package holds it, against the
// launcher it describes: every option the launcher's parser takes and every
// file the launcher writes is explained, in plain text with Windows line
// ends.
#include "main/entry/command_line.h"
#include "zelk/testing/build_layout.h"
#include "zelk/text/utf.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace zelk {
namespace {

std::string players_readme() {
    std::ifstream file(testing::package_folder() / L"contents" / L"README.txt", std::ios::binary);
    return {std::istreambuf_iterator<char>(file), {}};
}

std::string collapsed_white_space(std::string_view text) {
    std::string out;
    for (char character : text) {
        const bool space = character == ' ' || character == '\r' || character == '\n';
        if (space && (out.empty() || out.back() == ' ')) continue;
        out += space ? ' ' : character;
    }
    return out;
}

TEST(PlayersReadme, IsPlainAsciiWithWindowsLineEnds) {
    const std::string text = players_readme();
    ASSERT_FALSE(text.empty());
    for (std::size_t index = 0; index < text.size(); ++index) {
        const unsigned char character = static_cast<unsigned char>(text[index]);
        if (character == '\n') {
            ASSERT_TRUE(index > 0 && text[index - 1] == '\r') << "a bare line feed at byte " << index;
        } else if (character == '\r') {
            ASSERT_TRUE(index + 1 < text.size() && text[index + 1] == '\n') << "a bare carriage return at byte " << index;
        } else {
            ASSERT_TRUE(character >= 0x20 && character < 0x7F) << "byte " << index << " is not plain text";
        }
    }
    EXPECT_TRUE(text.ends_with("\r\n"));
    EXPECT_NE(text.find("Zelk Launcher " ZELK_VERSION), std::string::npos) << "the version is not named";
}

// Players never build anything: the README does not talk of it.
TEST(PlayersReadme, HasNoBuildTalk) {
    const std::string text = players_readme();
    for (const char* word : {"tools/", "build/", "cmake", "CMake", "Debian", "mingw", "Linux", "compile", "@"}) {
        EXPECT_EQ(text.find(word), std::string::npos) << word;
    }
}

const std::string usage =
    "launcher.bat [--check | --install-only | --setup | --open-mods | --list] [--runner EXE] [--profile FILE] "
    "[--mods-dir FOLDER]";

TEST(PlayersReadme, ShowsTheLaunchersOwnUsageLine) {
    EXPECT_NE(collapsed_white_space(players_readme()).find(usage), std::string::npos);
}

// Each option the README names is one the launcher's parser takes, and each
// option of the usage line has a line of its own that explains it.
TEST(PlayersReadme, ExplainsEveryOptionAndNoneThatDoesNotExist) {
    const std::string text = players_readme();
    std::set<std::string> named;
    const std::regex option(R"((^|[\s\[|,"])(--[a-z][a-z-]*|-h|/\?)(?=[\s\]|,"]))");
    for (auto match = std::sregex_iterator(text.begin(), text.end(), option); match != std::sregex_iterator(); ++match)
        named.insert((*match)[2]);
    ASSERT_FALSE(named.empty());
    const MakeAbsolute current = [](const std::filesystem::path& relative) {
        return std::expected<std::filesystem::path, std::string>(std::filesystem::path(L"C:\\Games") / relative);
    };
    for (const std::string& name : named) {
        // Alone, an option that takes a value says it needs one: only a
        // name the parser does not know is refused as unknown.
        const std::vector<std::u16string> arguments{text::wide_from_utf8(name)};
        const auto parsed = parse_command_line(arguments, current);
        EXPECT_FALSE(!parsed && parsed.error().starts_with("Unknown option")) << name << ": " << parsed.error();
    }
    const std::regex long_option("--[a-z][a-z-]*");
    for (auto match = std::sregex_iterator(usage.begin(), usage.end(), long_option);
         match != std::sregex_iterator(); ++match) {
        EXPECT_NE(text.find("\r\n  " + match->str()), std::string::npos) << match->str() << " is not explained";
    }
    for (const char* beyond_the_usage_line : {"--americas-dir", "--verify-host-package", "--help"})
        EXPECT_TRUE(named.contains(beyond_the_usage_line)) << beyond_the_usage_line;
}

// Every file the launcher writes, so a player can find the host log and
// remove Zelk by hand.
TEST(PlayersReadme, NamesEveryFileTheLauncherWrites) {
    const std::string text = players_readme();
    const std::vector<std::string> files{
        "%LOCALAPPDATA%\\ZelkLauncher\\settings.json",
        "zelk.dll",
        "zelk.dll.before-launcher.bak",
        ".zelk-launcher-state.json",
        ".zelk-launcher.lock",
        "zelk_host.dll",
        "zelk_host.dll.before-launcher.bak",
        "larp\\mods-data\\zelk\\keys.txt",
        "larp\\logs\\zelk-launcher.log",
        "larp\\logs\\zelk-host.log",
    };
    for (const std::string& file : files) EXPECT_NE(text.find(file), std::string::npos) << file;
}

}  // namespace
}  // namespace zelk
