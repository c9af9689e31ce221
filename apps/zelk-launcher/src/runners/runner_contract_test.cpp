#include "runners/runner_contract.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zelk {
namespace {

struct StartCase {
    RunnerKind kind;
    std::string_view verb;
    bool execute_argument;
    bool started;
    std::vector<std::string_view> mods_variables;
};

class RunnerStart : public ::testing::TestWithParam<StartCase> {};

TEST_P(RunnerStart, FollowsTheKind) {
    const StartCase& test = GetParam();
    const StartArguments arguments = start_arguments_of(test.kind);
    EXPECT_EQ(arguments.verb, test.verb);
    EXPECT_EQ(arguments.execute_argument, test.execute_argument);
    EXPECT_EQ(launcher_starts(test.kind), test.started);
    const auto variables = mods_folder_variables(test.kind);
    EXPECT_EQ(std::vector<std::string_view>(variables.begin(), variables.end()), test.mods_variables);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, RunnerStart,
    ::testing::Values(StartCase{RunnerKind::LarpCity, "run", true, true, {"LARP_MODS", "LARP_MODS_DIR"}},
                      StartCase{RunnerKind::LarpWithModApi, "run", true, true, {"LARP_MODS", "LARP_MODS_DIR"}},
                      StartCase{RunnerKind::NoModLoader, "run", true, false, {}},
                      StartCase{RunnerKind::Vodka, "run", true, true, {"LARP_MODS_DIR"}},
                      StartCase{RunnerKind::MiniXS, "play", false, true, {}},
                      StartCase{RunnerKind::Darner, "run", true, true, {}},
                      StartCase{RunnerKind::Jaxe, "run", true, false, {}},
                      StartCase{RunnerKind::ReVIctory, "run", true, true, {}},
                      StartCase{RunnerKind::Victory, "run", true, true, {}}));

TEST(AsciiName, HoldsTheSameTextBothWays) {
    constexpr AsciiName name{"zelk_host.dll"};
    static_assert(name.text() == "zelk_host.dll");
    static_assert(name.wide() == L"zelk_host.dll");
    EXPECT_EQ(std::wstring(name.c_str()), L"zelk_host.dll");
    EXPECT_EQ(runner_contract::runner_program_names.front().text, "larp.exe");
    EXPECT_EQ(runner_contract::runner_program_names.back().wide, L"Foxhound.exe");
}

}  // namespace
}  // namespace zelk
