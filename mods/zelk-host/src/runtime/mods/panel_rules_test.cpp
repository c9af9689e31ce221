#include "runtime/mods/panel_rules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zelk::host::mods {
namespace {

LarpTextPart part(const char* text, std::uint16_t column = 0, std::uint8_t style = 0) {
    return {text, column, style, 10, 20, 30, {0xEE, 0xEE}};
}

LarpPanelRow row(const LarpTextPart* parts, std::uint32_t count, std::uint8_t style = 0) {
    return {parts, count, style, 1, 2, 3, 500, 9, {0xEE, 0xEE, 0xEE, 0xEE, 0xEE}};
}

struct RefusedCase {
    const char* what;
    std::uint32_t panel;
    std::uint16_t columns;
    std::uint32_t count;
    bool null_rows;
};

class RefusedPanel : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedPanel, IsNotMade) {
    const LarpTextPart parts[] = {part("x")};
    const std::vector<LarpPanelRow> rows(65, row(parts, 1));
    const auto& c = GetParam();
    EXPECT_FALSE(panel_from_rows(c.panel, c.columns, c.null_rows ? nullptr : rows.data(), c.count).has_value()) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Arguments, RefusedPanel,
                         ::testing::Values(RefusedCase{"panel 2", 2, 40, 1, false},
                                           RefusedCase{"panel 3", 3, 40, 1, false},
                                           RefusedCase{"3 columns", 0, 3, 1, false},
                                           RefusedCase{"121 columns", 0, 121, 1, false},
                                           RefusedCase{"65 rows", 1, 40, 65, false},
                                           RefusedCase{"null rows with a count", 0, 40, 1, true}));

TEST(Panel, TakesTheLimitsThemselves) {
    const LarpTextPart parts[] = {part("x")};
    const std::vector<LarpPanelRow> rows(64, row(parts, 1));
    EXPECT_TRUE(panel_from_rows(0, 4, rows.data(), 64).has_value());
    EXPECT_TRUE(panel_from_rows(1, 120, rows.data(), 1).has_value());
    const auto empty = panel_from_rows(1, 40, nullptr, 0);
    ASSERT_TRUE(empty.has_value());
    EXPECT_TRUE(empty->rows.empty());
}

struct RowCase {
    const char* what;
    LarpPanelRow row;
    bool accepted;
};

const LarpTextPart seventeen_parts[17] = {};

class PanelRowCheck : public ::testing::TestWithParam<RowCase> {};

TEST_P(PanelRowCheck, FailsTheWholeCallWhenOneRowIsOutside) {
    const LarpTextPart good[] = {part("ok")};
    const LarpPanelRow rows[] = {row(good, 1), GetParam().row};
    EXPECT_EQ(panel_from_rows(0, 40, rows, 2).has_value(), GetParam().accepted) << GetParam().what;
}

INSTANTIATE_TEST_SUITE_P(Rows, PanelRowCheck,
                         ::testing::Values(RowCase{"16 parts", row(seventeen_parts, 16), true},
                                           RowCase{"17 parts", row(seventeen_parts, 17), false},
                                           RowCase{"null parts with a count", row(nullptr, 1), false},
                                           RowCase{"null parts, none counted", row(nullptr, 0, 3), true},
                                           RowCase{"style 5", row(nullptr, 0, 5), true},
                                           RowCase{"style 6", row(nullptr, 0, 6), false}));

TEST(Panel, StoresPartsClampedAndCut) {
    const std::string long_text(250, 'a');
    const LarpTextPart parts[] = {part("far", 200, 1), part(nullptr, 3, 7), part(long_text.c_str()),
                                  part("bad \xFF byte", 0, 6)};
    const LarpPanelRow rows[] = {row(parts, 4, 2)};
    const auto panel = panel_from_rows(0, 40, rows, 1);
    ASSERT_TRUE(panel.has_value());
    EXPECT_EQ(panel->columns, 40);
    const auto& stored = panel->rows.at(0);
    ASSERT_EQ(stored.parts.size(), 4u);
    EXPECT_EQ(stored.parts[0].column, 40);  // column 200 in a panel of 40
    EXPECT_EQ(stored.parts[0].text, "far");
    EXPECT_EQ(stored.parts[0].style, 1);
    EXPECT_EQ(stored.parts[0].red, 0);  // colours only for text styles 7 and up
    EXPECT_EQ(stored.parts[1].text, "");
    EXPECT_EQ(stored.parts[1].red, 10);
    EXPECT_EQ(stored.parts[1].green, 20);
    EXPECT_EQ(stored.parts[1].blue, 30);
    EXPECT_EQ(stored.parts[2].text, std::string(200, 'a'));
    EXPECT_EQ(stored.parts[3].text, "bad \xEF\xBF\xBD byte");
    // Row values are read for style 5 only.
    EXPECT_EQ(stored.style, 2);
    EXPECT_EQ(stored.value, 0);
    EXPECT_EQ(stored.size, 1);
}

TEST(Panel, StyleFiveRowsKeepTheirValuesWithTheSizeClamped) {
    struct SizeCase {
        std::uint8_t given, stored;
    };
    for (const auto [given, stored] : {SizeCase{0, 1}, SizeCase{1, 1}, SizeCase{24, 24}, SizeCase{25, 24}, SizeCase{255, 24}}) {
        LarpPanelRow value_row = row(nullptr, 0, 5);
        value_row.size = given;
        const auto panel = panel_from_rows(1, 10, &value_row, 1);
        ASSERT_TRUE(panel.has_value());
        const auto& kept = panel->rows.at(0);
        EXPECT_EQ(kept.size, stored) << int(given);
        EXPECT_EQ(kept.value, 500);
        EXPECT_EQ(kept.red, 1);
        EXPECT_EQ(kept.green, 2);
        EXPECT_EQ(kept.blue, 3);
    }
}

TEST(ModText, CutsToCharactersNotBytes) {
    const std::string accented = std::string(199, 'x') + "\xC3\xA9\xC3\xA9";
    EXPECT_EQ(mod_text(accented.c_str(), 200), std::string(199, 'x') + "\xC3\xA9");
    EXPECT_EQ(mod_text(nullptr, 200), "");
    EXPECT_EQ(mod_text("", 200), "");
}

}  // namespace
}  // namespace zelk::host::mods
