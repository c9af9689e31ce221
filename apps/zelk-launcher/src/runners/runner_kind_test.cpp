// Every text a kind carries is shown to the user or handed to the runner and
// the game as it is, so each one is checked letter for letter.
#include "runners/runner_kind.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zelk {
namespace {

struct KindCase {
    RunnerKind kind;
    std::string_view display_name;
    std::string_view id;
    std::optional<std::string_view> advice;
    std::vector<std::pair<std::wstring, std::wstring>> variables_set;
    std::vector<std::wstring> variables_removed;
};

class KindTexts : public ::testing::TestWithParam<KindCase> {};

TEST_P(KindTexts, AreTheKindsOwn) {
    const KindCase& expected = GetParam();
    EXPECT_EQ(kind_display_name(expected.kind), expected.display_name);
    EXPECT_EQ(kind_id(expected.kind), expected.id);
    EXPECT_EQ(kind_advice(expected.kind), expected.advice);

    std::vector<std::pair<std::wstring, std::wstring>> set;
    for (const EnvironmentSetting& setting : kind_variables_set(expected.kind))
        set.emplace_back(std::wstring(setting.name), std::wstring(setting.value));
    EXPECT_EQ(set, expected.variables_set);
    std::vector<std::wstring> removed;
    for (const std::wstring_view name : kind_variables_removed(expected.kind)) removed.emplace_back(name);
    EXPECT_EQ(removed, expected.variables_removed);
}

INSTANTIATE_TEST_SUITE_P(
    AllNine, KindTexts,
    ::testing::Values(
        KindCase{RunnerKind::LarpCity, "LarpCity / larp", "larp", std::nullopt, {{L"LARP_NO_MODS", L"0"}}, {}},
        KindCase{RunnerKind::LarpWithModApi, "larp with the Zelk mod API", "larp",
                 "This larp loads mods only from the folder LARP_MODS names: start it from the Zelk launcher, "
                 "which sets it.",
                 {{L"LARP_NO_MODS", L"0"}}, {}},
        KindCase{RunnerKind::NoModLoader, "a larp build without a mod loader (CNF Larp, Gimzzy)", "noloader",
                 "This runner can't load mods, so Zelk can't run on it. Use LarpCity, VODKA or another runner "
                 "from the list in the README.",
                 {}, {}},
        KindCase{RunnerKind::Vodka, "VODKA", "vodka", std::nullopt, {{L"LARP_NO_MODS", L"0"}}, {}},
        KindCase{RunnerKind::MiniXS, "MiniXS", "minixs", std::nullopt, {{L"LARP_NO_MODS", L"0"}}, {}},
        KindCase{RunnerKind::Darner, "Darner", "darner", std::nullopt, {}, {L"DARNER_NO_MODS"}},
        KindCase{RunnerKind::Jaxe, "Jaxe", "jaxe", "Zelk is installed; start Jaxe the way you always do.", {},
                 {L"JAXE_NO_MODS"}},
        KindCase{RunnerKind::ReVIctory, "ReVIctory", "revictory",
                 "ReVIctory loads mods only when VICTORY_MODS=1 is set, and its own launcher clears it: start the "
                 "game from the Zelk launcher.",
                 {{L"VICTORY_MODS", L"1"}}, {L"VICTORY_NO_MODS"}},
        KindCase{RunnerKind::Victory, "OceanDrive / kilo-nvidia / FoxHound", "victory", std::nullopt, {},
                 {L"VICTORY_NO_MODS"}}),
    [](const auto& param_info) { return "Kind" + std::to_string(static_cast<int>(param_info.param.kind)); });

// A corrupt byte read back as a kind has no texts; it must not reach past
// the nine (the native build's sanitizers see any such read).
TEST(UnknownKind, HasNoTexts) {
    for (const int value : {9, 255}) {
        const auto kind = static_cast<RunnerKind>(value);
        EXPECT_EQ(kind_display_name(kind), "") << value;
        EXPECT_EQ(kind_id(kind), "") << value;
        EXPECT_EQ(kind_advice(kind), std::nullopt) << value;
        EXPECT_TRUE(kind_variables_set(kind).empty()) << value;
        EXPECT_TRUE(kind_variables_removed(kind).empty()) << value;
    }
}

}  // namespace
}  // namespace zelk
