// Typing from a window of the test's own, with keys typed by xdotool on the
// X display: characters are queued only while a mod wants text, letters of
// other layouts and composed ones arrive as the code points typed, and the
// window's own procedure sees every message all the same. (Wine 8's X
// driver gives no character at all for a key whose symbol lies beyond 16
// bits, so surrogate pairs are left to the UTF-16 conversion's tests.)
#include "typing_hook.h"

#include "vesk/gpu/typed_text.h"
#include "zelk/host_log/host_log.h"
#include "zelk/testing/host_log_text.h"
#include "zelk/testing/screen.h"
#include "zelk/testing/temporary_folder.h"
#include "zelk/text/utf.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <windows.h>

#include <fstream>
#include <string>

namespace vesk::gpu {
namespace {

using namespace std::chrono_literals;
using zelk::testing::handle_messages_for;
using zelk::testing::run_xdotool;
using zelk::testing::while_handling_messages;

// What the window's own procedure was given.
std::u16string characters_seen;
int key_presses_seen = 0;

LRESULT CALLBACK game_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_CHAR) characters_seen.push_back(static_cast<char16_t>(wparam));
    if (message == WM_KEYDOWN) ++key_presses_seen;
    return ::DefWindowProcW(window, message, wparam, lparam);
}

class Typing : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(zelk::host_log::open_log_file(folder_.path() / L"zelk-host.log"));
        x_window_ = zelk::testing::x_window_of(window_);
        note_game_window(window_);
        start_typing();
        note_game_window(window_);
    }
    // Types with the window in the foreground and the X focus (keys sent to
    // a window instead lose their shift state); the messages are handled
    // as they come, and the queue read afterwards. Other tests open windows
    // on the same display, and a new Wine window takes the foreground (and
    // the keys): typing that lost the foreground is done again.
    void send(const std::vector<std::string>& xdotool) {
        ASSERT_TRUE(zelk::testing::in_foreground_while(window_, [&] {
            characters_seen.clear();
            key_presses_seen = 0;
            typed();
            while_handling_messages([&] {
                run_xdotool({"windowfocus", "--sync", x_window_});
                run_xdotool(xdotool);
            });
            handle_messages_for(200ms);
        })) << "the window did not keep the foreground";
    }
    std::u32string typed() {
        std::uint32_t out[64];
        const std::uint32_t count = typed_text().take(out);
        return std::u32string(out, out + count);
    }

    std::vector<std::string> log_lines() const {
        return zelk::testing::host_log_messages(folder_.path() / L"zelk-host.log");
    }

    zelk::testing::TemporaryFolder folder_;
    const zelk::testing::TestWindow test_window_{L"Zelk typing test", game_procedure};
    const HWND window_ = test_window_.handle();
    std::string x_window_;
};

TEST_F(Typing, QueuesCharactersOnlyWhileAModWantsText) {
    send({"type", "--delay", "50", "abc"});
    EXPECT_EQ(typed(), U"");
    EXPECT_EQ(characters_seen, u"abc") << "the game gets its keys with nobody wanting text";

    typed_text().add_wanter();
    send({"type", "--delay", "50", "Zelk 42!"});
    EXPECT_EQ(typed(), U"Zelk 42!");
    EXPECT_EQ(characters_seen, u"Zelk 42!") << "and while a mod wants text too";

    typed_text().remove_wanter();
    send({"type", "--delay", "50", "gone"});
    typed_text().add_wanter();
    EXPECT_EQ(typed(), U"") << "nothing kept from while no mod wanted text";
    EXPECT_THAT(log_lines(), ::testing::ElementsAre(" INFO vesk_gpu::overlay: overlay: typing taken from the game's window"));
}

struct TypedCase {
    const char* what;
    std::string layout, variant;  // the keyboard layout to type with
    std::vector<std::string> keys;
    std::u32string expected;
};

class TypedCharacters : public Typing, public ::testing::WithParamInterface<TypedCase> {};

TEST_P(TypedCharacters, ArriveAsTheCodePointsTyped) {
    const zelk::testing::KeyboardLayout layout(GetParam().layout, GetParam().variant);
    typed_text().add_wanter();
    send(GetParam().keys);
    EXPECT_EQ(typed(), GetParam().expected) << GetParam().what;
    EXPECT_GT(key_presses_seen, 0);
    // The game's own translation of the same keys, dead keys composed, is
    // not disturbed by the mod's.
    EXPECT_EQ(zelk::text::utf8_from_wide(characters_seen), zelk::text::utf8_from_code_points(GetParam().expected))
        << GetParam().what;
}

INSTANTIATE_TEST_SUITE_P(
    Keys, TypedCharacters,
    ::testing::Values(TypedCase{"a letter of the layout beyond ASCII", "fr", "", {"type", "--delay", "50", "é"}, U"é"},
                      TypedCase{"a dead key, then the letter it marks",
                                "us",
                                "intl",
                                {"key", "--delay", "50", "dead_acute", "e"},
                                U"é"},
                      TypedCase{"backspace and return", "us", "", {"key", "--delay", "50", "x", "BackSpace", "Return"},
                                U"x\b\r"}));

}  // namespace
}  // namespace vesk::gpu
