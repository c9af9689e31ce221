// Typing from a window of the test's own, with keys typed by xdotool on the
// X display: characters are queued only while a mod wants text, composed
// ones and those beyond 16 bits arrive as the code points typed, and the
// window's own procedure sees every message all the same.
#include "typing_hook.h"

#include "vesk/gpu/typed_text.h"
#include "zelk/host_log/host_log.h"
#include "zelk/testing/screen.h"
#include "zelk/testing/temporary_folder.h"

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
        WNDCLASSW window_class{};
        window_class.lpfnWndProc = game_procedure;
        window_class.hInstance = ::GetModuleHandleW(nullptr);
        window_class.lpszClassName = L"ZelkTypingTestWindow";
        ::RegisterClassW(&window_class);
        window_ = ::CreateWindowExW(0, L"ZelkTypingTestWindow", L"Zelk typing test", WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                                    1000, 600, 300, 200, nullptr, nullptr, ::GetModuleHandleW(nullptr), nullptr);
        ASSERT_NE(window_, nullptr);
        handle_messages_for(200ms);
        x_window_ = zelk::testing::x_window_of(window_);
        note_game_window(window_);
        start_typing();
        note_game_window(window_);
    }
    void TearDown() override {
        if (window_ != nullptr) ::DestroyWindow(window_);
    }

    // Types with the window in the foreground and the X focus (keys sent to
    // a window instead lose their shift state); the messages are handled
    // as they come, and the queue read afterwards.
    void send(const std::vector<std::string>& xdotool) {
        ASSERT_TRUE(zelk::testing::click_into_foreground(window_));
        while_handling_messages([&] {
            run_xdotool({"windowfocus", "--sync", x_window_});
            run_xdotool(xdotool);
        });
        handle_messages_for(200ms);
    }
    std::u32string typed() {
        std::uint32_t out[64];
        const std::uint32_t count = typed_text().take(out);
        return std::u32string(out, out + count);
    }

    std::vector<std::string> log_lines() const {
        std::ifstream in(folder_.path() / L"zelk-host.log");
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) lines.push_back(line.substr(28));
        return lines;
    }

    zelk::testing::TemporaryFolder folder_;
    HWND window_ = nullptr;
    std::string x_window_;
};

TEST_F(Typing, QueuesCharactersOnlyWhileAModWantsText) {
    send({"type", "--delay", "50", "abc"});
    EXPECT_EQ(typed(), U"");
    EXPECT_EQ(characters_seen, u"abc") << "the game gets its keys with nobody wanting text";

    typed_text().add_wanter();
    characters_seen.clear();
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
    std::vector<std::string> keys;
    std::u32string expected;
};

class TypedCharacters : public Typing, public ::testing::WithParamInterface<TypedCase> {};

TEST_P(TypedCharacters, ArriveAsTheCodePointsTyped) {
    const zelk::testing::KeysForCharacters keys({"eacute", "U1F600"});
    typed_text().add_wanter();
    send(GetParam().keys);
    EXPECT_EQ(typed(), GetParam().expected) << GetParam().what;
    EXPECT_GT(key_presses_seen, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, TypedCharacters,
    ::testing::Values(TypedCase{"a letter beyond ASCII", {"type", "--delay", "50", "é"}, U"é"},
                      TypedCase{"beyond 16 bits: a surrogate pair", {"type", "--delay", "50", "\U0001F600"}, U"\U0001F600"},
                      TypedCase{"backspace and return", {"key", "--delay", "50", "x", "BackSpace", "Return"}, U"x\b\r"}));

}  // namespace
}  // namespace vesk::gpu
