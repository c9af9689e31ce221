#include "zelk/platform/windows_text.h"

#include <gtest/gtest.h>

namespace zelk::platform {
namespace {

// Wine's own text for a file that is no image it can load: "Bad EXE format
// for %1." with the file's name in it.
TEST(WindowsErrorText, FillsTheSystemsInsertsOrLeavesNoPlaceholder) {
    EXPECT_EQ(windows_error_text(ERROR_BAD_EXE_FORMAT, {"zelk-77-0.dll"}), "Bad EXE format for zelk-77-0.dll.");
    EXPECT_EQ(windows_error_text(ERROR_BAD_EXE_FORMAT), "Bad EXE format for.");
    EXPECT_EQ(windows_error_text(ERROR_FILE_NOT_FOUND, {"unused.dll"}), "File not found.");
    EXPECT_EQ(windows_error_text(0x2FFFFFFF), "Windows error 805306367");
}

}  // namespace
}  // namespace zelk::platform
