#include "runtime/mods/command_names.h"

#include <gtest/gtest.h>

namespace zelk::host::mods {
namespace {

struct NameCase {
    std::string given;
    std::optional<std::string> taken;
};

class CommandName : public ::testing::TestWithParam<NameCase> {};

TEST_P(CommandName, IsTrimmedLoweredOrRefused) { EXPECT_EQ(accepted_command_name(GetParam().given), GetParam().taken); }

INSTANTIATE_TEST_SUITE_P(
    Names, CommandName,
    ::testing::Values(NameCase{"  Foo ", "foo"}, NameCase{"teleport", "teleport"}, NameCase{"\tGoTo\n", "goto"},
                      NameCase{"caf\xC3\xA9", "caf\xC3\xA9"}, NameCase{"\xC2\xA0x\xE2\x80\x83", "x"},
                      NameCase{"", std::nullopt}, NameCase{"   ", std::nullopt}, NameCase{"two words", std::nullopt},
                      NameCase{"a\tb", std::nullopt}, NameCase{"a\xC2\xA0" "b", std::nullopt},
                      NameCase{"fade", std::nullopt}, NameCase{" FADE ", std::nullopt}, NameCase{"Help", std::nullopt},
                      NameCase{"unblock", std::nullopt}, NameCase{"fader", "fader"}));

TEST(CommandName, RefusesEveryOneOfTheHostsOwnWords) {
    for (const char* word : {"help", "list", "reload", "natives", "call", "notify", "diag", "scripts", "modes", "threads",
                             "end", "kill", "fade", "remove", "block", "unblock"})
        EXPECT_EQ(accepted_command_name(word), std::nullopt) << word;
}

}  // namespace
}  // namespace zelk::host::mods
