// What the overlay holds between mods and the present hook: each part's
// revision moves exactly when its content changes, so a present redraws only
// what changed, and the notices are bounded and expire.
#include "vesk/gpu/overlay_content.h"

#include <gtest/gtest.h>

namespace vesk::gpu {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

Panel one_row(const char* text) { return {20, {{{{text, 0, 0}}, 0}}}; }

std::size_t index_of(OverlayPart part) { return static_cast<std::size_t>(part); }

TEST(OverlayContent, MovesAPartsRevisionOnlyWhenItsContentChanges) {
    OverlayContent content;
    auto before = content.revisions();
    EXPECT_TRUE(content.set_panel(0, one_row("a")));
    auto after = content.revisions();
    EXPECT_NE(after.parts[index_of(OverlayPart::panel_0)], before.parts[index_of(OverlayPart::panel_0)]);
    EXPECT_EQ(after.parts[index_of(OverlayPart::panel_1)], before.parts[index_of(OverlayPart::panel_1)]);
    EXPECT_EQ(after.parts[index_of(OverlayPart::notices)], before.parts[index_of(OverlayPart::notices)]);

    before = content.revisions();
    EXPECT_FALSE(content.set_panel(0, one_row("a"))) << "the same rows again";
    content.clear_panel(1);  // nothing there
    content.clear_panel(5);
    EXPECT_FALSE(content.set_panel(2, one_row("b")));
    content.drop_expired(Clock::now());
    EXPECT_EQ(content.revisions(), before);

    content.set_panel(1, one_row("b"));
    content.clear_panel(0);
    after = content.revisions();
    EXPECT_NE(after.parts[index_of(OverlayPart::panel_0)], before.parts[index_of(OverlayPart::panel_0)]);
    EXPECT_NE(after.parts[index_of(OverlayPart::panel_1)], before.parts[index_of(OverlayPart::panel_1)]);
    EXPECT_FALSE(content.panel(0).has_value());
}

TEST(OverlayContent, ExpiresNoticesOnceAndMovesTheirRevision) {
    OverlayContent content;
    const auto now = Clock::now();
    content.add_notice({"short", "m", now + 500ms});
    content.add_notice({"long", "m", now + 5s});
    const auto added = content.revisions();
    content.drop_expired(now + 100ms);
    EXPECT_EQ(content.revisions(), added);
    EXPECT_EQ(content.notices(now + 100ms).size(), 2u);

    content.drop_expired(now + 500ms);
    const auto expired = content.revisions();
    EXPECT_NE(expired, added);
    const auto left = content.notices(now + 600ms);
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].text, "long");
    EXPECT_EQ(content.revisions(), expired);
    EXPECT_TRUE(content.notices(now + 5s).empty());
}

TEST(OverlayContent, KeepsTheNewestNoticesWhenTooManyArrive) {
    OverlayContent content;
    const auto later = Clock::now() + 60s;
    for (int i = 0; i < 100; ++i) content.add_notice({std::to_string(i), "m", later});
    // Eight at a time: a mod that notifies every tick cannot fill the memory.
    const auto kept = content.notices(Clock::now());
    ASSERT_EQ(kept.size(), 8u);
    EXPECT_EQ(kept.front().text, "92");
    EXPECT_EQ(kept.back().text, "99");
}

TEST(OverlayContent, RefreshDropsTheProcessesExpiredNotices) {
    overlay_content().add_notice({"gone", "m", Clock::now() - 1ms});
    overlay_content().add_notice({"stays", "m", Clock::now() + 60s});
    refresh_overlay();
    // Read far in the past, so that only what refresh dropped is missing.
    const auto left = overlay_content().notices(Clock::time_point{});
    ASSERT_FALSE(left.empty());
    for (const auto& notice : left) EXPECT_NE(notice.text, "gone");
    EXPECT_EQ(left.back().text, "stays");
}

// A stopped mod's notices go; the others stay, and the drawing is told
// only when something went.
TEST(OverlayContent, DropsTheNoticesOfOneModOnly) {
    OverlayContent content;
    const auto later = Clock::now() + 60s;
    content.add_notice({"first", "faulty", later});
    content.add_notice({"kept", "other", later});
    content.add_notice({"second", "faulty", later});
    const auto before = content.revisions();
    content.drop_notices_of("faulty");
    const auto left = content.notices(Clock::now());
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].text, "kept");
    const auto after = content.revisions();
    EXPECT_NE(after.parts[index_of(OverlayPart::notices)], before.parts[index_of(OverlayPart::notices)]);
    content.drop_notices_of("nobody");
    EXPECT_EQ(content.revisions(), after);
}

}  // namespace
}  // namespace vesk::gpu
