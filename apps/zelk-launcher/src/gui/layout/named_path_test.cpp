/*
 * Runs path_readings on sample lines and compares the whole list, so the order of the readings
 * counts as much as their text. The paths are plain strings and need not exist.
 */
#include "gui/layout/named_path.h"

#include <gtest/gtest.h>

namespace zelk::gui {
namespace {

struct ReadingCase {
    const char* name;
    std::string line;
    std::vector<std::string> readings;
};

class PathReadings : public ::testing::TestWithParam<ReadingCase> {};

TEST_P(PathReadings, FindTheFileOrFolderALineNames) { EXPECT_EQ(path_readings(GetParam().line), GetParam().readings); }

// "(old)" stays in its path because the group does not end the line, while "(LarpCity / larp)"
// does and is dropped in the second reading. The link fails since its "s" follows a letter and a
// slash, not a backslash, comes after the colon. "Zelk build:\" has the shape of a drive, but the
// "d" follows a letter. "C:\" does match as a drive, yet is no longer than its 3-character root,
// so the list stays empty.
INSTANTIATE_TEST_SUITE_P(
    Lines, PathReadings,
    ::testing::Values(
        ReadingCase{"HostLog",
                    "Runner started with the bundled Zelk host. Startup errors: "
                    "C:\\users\\J\u00f6rg\\AppData\\Local\\larp\\logs\\zelk-host.log",
                    {"C:\\users\\J\u00f6rg\\AppData\\Local\\larp\\logs\\zelk-host.log"}},
        ReadingCase{"AFolderWithSpaces", "Mods: D:\\My Games\\LARP (old)\\mods",
                    {"D:\\My Games\\LARP (old)\\mods"}},
        ReadingCase{"TheKindAfterARunner", "Runner: C:\\G (2)\\larp.exe (LarpCity / larp)",
                    {"C:\\G (2)\\larp.exe (LarpCity / larp)", "C:\\G (2)\\larp.exe"}},
        ReadingCase{"TheErrorAfterAColon", "Could not save your choice: C:\\U\\ZelkLauncher\\settings.json: Access is denied.",
                    {"C:\\U\\ZelkLauncher\\settings.json"}},
        ReadingCase{"ASentenceAndAProcessAfterIt",
                    "Close the game and its runner.\nRunning now: C:\\Other\\Larp.exe (process id 1234).",
                    {"C:\\Other\\Larp.exe (process id 1234).", "C:\\Other\\Larp.exe (process id 1234)",
                     "C:\\Other\\Larp.exe"}},
        ReadingCase{"AShare", "Host: \\\\server\\games\\zelk_host.dll", {"\\\\server\\games\\zelk_host.dll"}},
        ReadingCase{"NoPath", "Save data: the runner's own", {}},
        ReadingCase{"ALinkIsNoPath", "Could not verify the Zelk download: https://example.test/update.json", {}},
        ReadingCase{"ALetterInsideAWordIsNoDrive", "Zelk build:\\ verified", {}},
        ReadingCase{"ABareDriveIsNoPath", "C:\\", {}}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

}  // namespace
}  // namespace zelk::gui
