// The overlay and input in real game processes: the stand-in title, with a
// test mod as zelk.dll, presents through Direct3D 11 or 12; screenshots of
// its window show the mod's panels and notice, keys sent to the window with
// xdotool reach the mod's ticks, and typed text reaches it while it wants
// text.
#include "overlay_test_content.h"
#include "title_on_screen.h"

#include "zelk/host_log/host_log.h"
#include "zelk/platform/windows_text.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <thread>

namespace zelk::host::testing {
namespace {

using namespace std::chrono_literals;
using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::Not;
using vesk::gpu::testing::expect_the_test_content;
using vesk::gpu::testing::looks_like;
using vesk::gpu::testing::panel_box;
using zelk::testing::run_xdotool;

bool shows_probe_lines(const std::vector<HostLogLine>& log, std::string_view begins_with) {
    return std::any_of(log.begin(), log.end(), [&](const HostLogLine& line) {
        return line.target == "mod" && line.message.starts_with(begins_with);
    });
}

class OverlayInTheTitle : public ::testing::TestWithParam<const wchar_t*> {};

// The mod sets its panels and notice in its larp_mod_main: no tick is needed
// for them to show. A resize during the run moves and scales them.
TEST_P(OverlayInTheTitle, ShowsTheModsPanelsAndNoticeAndFollowsAResize) {
    ProbeFolders folders;
    TitleOnScreen screen(folders, {.graphics = GetParam()});
    ASSERT_TRUE(screen.title().wait_for_message("host: installed").has_value());
    ASSERT_TRUE(screen.title().wait_for_message("frame: swap chain creation hooked").has_value());
    screen.show_screen();
    ASSERT_TRUE(screen.title().wait_for_message("overlay: panel 0 and panel 1 and 1 notice shown, 5 rows").has_value());
    const std::string graphics = platform::utf8_from_wide(GetParam());
    expect_the_test_content(screen.shot("title-" + graphics), 560, 315);

    screen.resize(480, 960);
    const RECT client = screen.client();
    ASSERT_EQ(client.bottom - client.top, 960);
    expect_the_test_content(screen.shot("title-resized-" + graphics), client.right - client.left, 960);
    const auto result = screen.title().stop();
    EXPECT_THAT(result.messages(), Contains(HasSubstr("frame: first panels drawn into a 560x315 frame, format 28")));
    EXPECT_THAT(result.messages(), Not(Contains(HasSubstr("panels not drawn"))));
}

INSTANTIATE_TEST_SUITE_P(Graphics, OverlayInTheTitle, ::testing::Values(L"d3d11", L"d3d12"));

class EarlySwapChains : public ::testing::TestWithParam<const wchar_t*> {};

// The title makes its swap chain and presents a frame before its loader
// loads the host: the swap chain never comes through the hooked factory,
// and still gets the overlay from its next present. That one waits until
// the hooks are placed: under Wine 8 a DXGI factory made while a Direct3D
// 12 swap chain presents on another thread can hang both.
TEST_P(EarlySwapChains, GetTheOverlayFromTheirNextPresent) {
    ProbeFolders folders;
    TitleOnScreen screen(folders, {.graphics = GetParam()}, {{L"ZELK_STAND_IN_SWAP_CHAIN_FIRST", L"1"}});
    ASSERT_TRUE(screen.title().wait_for_message("frame: swap chain creation hooked").has_value());
    screen.show_screen();
    ASSERT_TRUE(screen.title().wait_for_message("frame: a swap chain made before the hooks presents").has_value());
    ASSERT_TRUE(screen.title().wait_for_message("overlay: panel 0 and panel 1 and 1 notice shown, 5 rows").has_value());
    expect_the_test_content(screen.shot("title-early-swap-chain-" + platform::utf8_from_wide(GetParam())), 560, 315);
    const auto result = screen.title().stop();
    const auto made = result.event("swap_chain");
    ASSERT_TRUE(made.has_value());
    const auto host_loaded = std::find_if(result.record.begin(), result.record.end(), [](const nlohmann::json& event) {
        return event.value("event", "") == "loaded" && event.value("dll", "").ends_with("zelk_host.dll");
    });
    ASSERT_NE(host_loaded, result.record.end());
    EXPECT_LT((*made)["time_us"].get<std::int64_t>(), (*host_loaded)["time_us"].get<std::int64_t>())
        << "the swap chain came after the host";
    EXPECT_EQ(count_messages(result.host_log, "frame: a swap chain made before the hooks presents; the overlay is "
                                              "drawn into it"),
              1u);
    EXPECT_THAT(result.messages(), Not(Contains(HasSubstr("frame: a swap chain made;"))));
    EXPECT_THAT(result.messages(), Not(Contains(HasSubstr("ERROR"))));
}

INSTANTIATE_TEST_SUITE_P(Graphics, EarlySwapChains, ::testing::Values(L"d3d11", L"d3d12"));

// A runner that offers the mod API itself runs Zelk: the host stands by,
// and frames presented after that show nothing of its own.
TEST(OverlayInTheTitle, SaysNothingWhileTheRunnerOwnsTheApi) {
    GameFolders folders;
    TitleOnScreen screen(folders, {},
                         {{L"ZELK_STAND_IN_TLS_PATCH_DELAY_MS", L"6000"}, {L"ZELK_STAND_IN_OFFER_API", L"after:1500"}});
    ASSERT_TRUE(screen.title()
                    .wait_for_message("host: existing mod API v4 runner owns Zelk initialization; no bridge title hooks "
                                      "installed")
                    .has_value());
    ASSERT_TRUE(screen.title().wait_for_message("frame: swap chain creation hooked").has_value());
    // Every frame comes after the host stood by.
    screen.show_screen();
    ASSERT_TRUE(screen.title().wait_for_message("frame: a swap chain made").has_value());
    const auto result = screen.title().stop();
    const auto exit = result.event("exit");
    ASSERT_TRUE(exit.has_value());
    EXPECT_GT((*exit)["frames_presented"].get<int>(), 0);
    EXPECT_THAT(result.messages(), Not(Contains(HasSubstr("overlay: "))));
    EXPECT_THAT(result.messages(), Not(Contains(HasSubstr("not installed"))));
}

TEST(OverlayInTheTitle, DropsTheNoticeWhenItExpires) {
    ProbeFolders folders;
    TitleOnScreen screen(folders, {}, {{L"ZELK_PROBE_NOTICE_MS", L"6000"}});
    ASSERT_TRUE(screen.title().wait_for_message("frame: swap chain creation hooked").has_value());
    screen.show_screen();
    const auto shown = screen.title().wait_for_message("overlay: panel 0 and panel 1 and 1 notice shown");
    ASSERT_TRUE(shown.has_value());
    const auto notice = panel_box(2, 10, 1, 560, 315);
    EXPECT_TRUE(looks_like(screen.shot("title-notice-shown").at(notice.x + 1, notice.y + 1),
                           vesk::gpu::testing::panel_background));
    // Past its time, with the scripts ticking (the tick drops it) or not.
    const auto expiry = std::chrono::microseconds(shown->time_us + 6'000'000 - host_log::now_unix_microseconds());
    std::this_thread::sleep_for(std::max<std::chrono::microseconds>(expiry, 0us) + 1s);
    const auto gone = screen.shot("title-notice-gone");
    const auto backdrop = gone.at(559, 314);
    for (int y = notice.y; y < notice.y + notice.height; y += 2)
        for (int x = notice.x; x < notice.x + notice.width; x += 2)
            ASSERT_TRUE(looks_like(gone.at(x, y), backdrop)) << vesk::gpu::testing::at(x, y, gone.at(x, y));
    EXPECT_TRUE(looks_like(gone.at(30, 315 / 5 + 2), vesk::gpu::testing::panel_background)) << "the panels stay";
}

// Keys sent to the game's window, held as a player holds them. Another
// test's new window can take the foreground at any moment: a press that
// saw it move is done again.
class KeysInTheTitle : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(screen_.title().wait_for_message("frame: swap chain creation hooked").has_value());
        screen_.show_screen();
        ASSERT_TRUE(screen_.title().wait_for_message("host: installed").has_value());
        x_window_ = zelk::testing::x_window_of(screen_.window());
    }

    // Presses the key while the game's window keeps the foreground.
    void press(const std::string& key, std::chrono::milliseconds held = 60ms) {
        ASSERT_TRUE(zelk::testing::in_foreground_while(screen_.window(), [&] {
            run_xdotool({"keydown", "--window", x_window_, key});
            std::this_thread::sleep_for(held);
            run_xdotool({"keyup", "--window", x_window_, key});
        })) << "the game's window did not keep the foreground";
    }

    ProbeFolders folders_;
    TitleOnScreen screen_{folders_, {}};
    std::string x_window_;
};

// Pressed and released before the scripts' first tick: the first tick
// still reports it. Then a held key is down in the ticks while held.
TEST_F(KeysInTheTitle, ReachTheModsTicks) {
    press("a");
    screen_.title().start_scripts();
    ASSERT_TRUE(screen_.title().wait_for_message("[probe] pressed 0x41").has_value());
    const auto log = screen_.title().log();
    EXPECT_FALSE(shows_probe_lines(log, "[probe] down 0x41")) << "released before the tick";

    press("b", 400ms);
    ASSERT_TRUE(screen_.title().wait_for_message("[probe] down 0x42").has_value());
    ASSERT_TRUE(screen_.title().wait_for_message("[probe] up 0x42").has_value());
    EXPECT_TRUE(shows_probe_lines(screen_.title().log(), "[probe] pressed 0x42"));

    press("F8");
    ASSERT_TRUE(screen_.title().wait_for_message("[probe] pressed 0x77").has_value());
    const auto f8 = screen_.title().wait_for([](const HostLogLine& line) {
        return line.target == "vesk_hle" && line.message == "input: F8 seen";
    });
    EXPECT_TRUE(f8.has_value());
}

// Another program in the foreground: keys sent to the game's window are
// not the game's.
TEST_F(KeysInTheTitle, CountNoneWhileAnotherProgramHasTheForeground) {
    screen_.title().start_scripts();
    ASSERT_TRUE(screen_.title().wait_for_message("mods: first tick").has_value());
    const zelk::testing::AnotherProgramInFront notepad;
    run_xdotool({"keydown", "--window", x_window_, "c"});
    std::this_thread::sleep_for(300ms);
    run_xdotool({"keyup", "--window", x_window_, "c"});
    std::this_thread::sleep_for(500ms);
    EXPECT_FALSE(shows_probe_lines(screen_.title().log(), "[probe] pressed 0x43"));
    EXPECT_FALSE(shows_probe_lines(screen_.title().log(), "[probe] down 0x43"));

    press("d");
    EXPECT_TRUE(screen_.title().wait_for_message("[probe] pressed 0x44").has_value()) << "the game's again";
}

// Text typed into the game's window reaches the mod only while it wants
// text; the game keeps its keys all the same.
TEST_F(KeysInTheTitle, TypedTextReachesTheModOnlyWhileItWantsText) {
    screen_.title().start_scripts();
    // Typing that lost the foreground to another test's window is done
    // again; the mod then sees a part of the text before the whole.
    const auto type = [&](const std::string& text) {
        ASSERT_TRUE(zelk::testing::in_foreground_while(screen_.window(), [&] {
            run_xdotool({"windowfocus", "--sync", x_window_});
            run_xdotool({"type", "--delay", "50", text});
        })) << "the game's window did not keep the foreground";
    };
    type("early");
    EXPECT_THAT(screen_.title().ask("text", "want on"), Contains(HasSubstr("wanting text")));
    // Characters beyond the keyboard map are the in-process typing tests':
    // Wine gives the title's own TranslateMessage none of them either.
    type("Zelk 42!");
    ASSERT_TRUE(screen_.title().wait_for_message("[probe] typed").has_value());
    // The last of it comes with a tick after the last key.
    std::this_thread::sleep_for(500ms);
    std::string typed;
    for (const auto& line : screen_.title().log())
        if (line.target == "mod" && line.message.starts_with("[probe] typed ")) typed += line.message.substr(14);
    EXPECT_TRUE(typed.ends_with("Zelk 42!")) << typed;
    EXPECT_EQ(typed.find("early"), std::string::npos) << "typed before the mod wanted text";
    EXPECT_THAT(screen_.title().ask("text2", "want off"), Contains(HasSubstr("not wanting text")));
    type("late");
    std::this_thread::sleep_for(500ms);
    for (const auto& line : screen_.title().log())
        EXPECT_FALSE(line.target == "mod" && line.message.find("late") != std::string::npos) << line.text;
}

}  // namespace
}  // namespace zelk::host::testing
