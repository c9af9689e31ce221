#include "zelk/text/message_inserts.h"

#include <gtest/gtest.h>

#include <vector>

namespace zelk::text {
namespace {

struct InsertCase {
    std::string_view message;
    std::vector<std::string_view> inserts;
    std::string_view filled;
};

class MessageInserts : public ::testing::TestWithParam<InsertCase> {};

TEST_P(MessageInserts, AreFilledOrRemovedWithTheirSpace) {
    EXPECT_EQ(fill_message_inserts(GetParam().message, GetParam().inserts), GetParam().filled) << GetParam().message;
}

INSTANTIATE_TEST_SUITE_P(
    Messages, MessageInserts,
    ::testing::Values(
        // Wine's and Windows' texts for a DLL that is no 64-bit image.
        InsertCase{"Bad EXE format for %1.", {"zelk-77-0.dll"}, "Bad EXE format for zelk-77-0.dll."},
        InsertCase{"Bad EXE format for %1.", {}, "Bad EXE format for."},
        InsertCase{"%1 is not a valid Win32 application.", {}, "is not a valid Win32 application."},
        InsertCase{"%1 is not a valid Win32 application.", {"a.dll"}, "a.dll is not a valid Win32 application."},
        // A second insert without a value, a format, two digits.
        InsertCase{"The %1 of %2 was lost.", {"copy"}, "The copy of was lost."},
        InsertCase{"%1!s! and %2!d! and %12 end", {"one", "two"}, "one and two and end"},
        InsertCase{"nothing to fill", {"unused"}, "nothing to fill"},
        // Not insert sequences: a lone percent, a doubled one, %0 and letters.
        InsertCase{"100% sure, 50%% off, %0 and %n%", {"x"}, "100% sure, 50%% off, %0 and %n%"}));

}  // namespace
}  // namespace zelk::text
