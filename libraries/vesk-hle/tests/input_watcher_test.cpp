// The input thread in this process, with keys sent by xdotool to a window of
// the test's own on the X display: they reach the tick's snapshot while the
// window has the foreground, a tap between two ticks still counts, and no
// key counts while another program has the foreground.
#include "vesk/hle/input_snapshot.h"
#include "vesk/hle/input_watcher.h"
#include "zelk/host_log/host_log.h"
#include "zelk/testing/host_log_text.h"
#include "zelk/testing/screen.h"
#include "zelk/testing/temporary_folder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <windows.h>

#include <fstream>
#include <thread>

namespace vesk::hle {
namespace {

using namespace std::chrono_literals;
using zelk::testing::handle_messages_for;
using zelk::testing::run_xdotool;
using zelk::testing::while_handling_messages;

constexpr unsigned key_a = 0x41;

// Other tests open windows on the same display, and a new Wine window takes
// the foreground: a press that saw the foreground move is done again.

class InputWatcher : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(zelk::host_log::open_log_file(folder_.path() / L"zelk-host.log"));
        x_window_ = zelk::testing::x_window_of(window_);
        start_input_watcher();
        take_input_snapshot();
    }
    // Holds the key for a while (an 8 ms poll can miss shorter presses),
    // with the window in the foreground all along.
    void press(const std::string& key, std::chrono::milliseconds held = 60ms) {
        ASSERT_TRUE(zelk::testing::in_foreground_while(window_, [&] {
            take_input_snapshot();
            while_handling_messages([&] {
                run_xdotool({"keydown", "--window", x_window_, key});
                std::this_thread::sleep_for(held);
                run_xdotool({"keyup", "--window", x_window_, key});
            });
            handle_messages_for(60ms);
        })) << "the window did not keep the foreground";
    }

    std::vector<std::string> log_lines() const {
        return zelk::testing::host_log_messages(folder_.path() / L"zelk-host.log");
    }

    zelk::testing::TemporaryFolder folder_;
    const zelk::testing::TestWindow test_window_{L"Zelk input test"};
    const HWND window_ = test_window_.handle();
    std::string x_window_;
};

TEST_F(InputWatcher, ReportsAKeyTappedBetweenTwoTicks) {
    press("a");
    take_input_snapshot();
    const InputSnapshot snapshot = input_snapshots().current();
    EXPECT_TRUE(snapshot.keys_went_down.test(key_a));
    EXPECT_FALSE(snapshot.keys_down.test(key_a)) << "released before the tick";
    take_input_snapshot();
    EXPECT_FALSE(input_snapshots().current().keys_went_down.test(key_a)) << "reported in one tick only";
}

TEST_F(InputWatcher, ShowsAHeldKeyDown) {
    InputSnapshot held;
    ASSERT_TRUE(zelk::testing::in_foreground_while(window_, [&] {
        take_input_snapshot();
        while_handling_messages([&] {
            run_xdotool({"keydown", "--window", x_window_, "b"});
            std::this_thread::sleep_for(150ms);
            take_input_snapshot();
            held = input_snapshots().current();
            run_xdotool({"keyup", "--window", x_window_, "b"});
        });
    })) << "the window did not keep the foreground";
    EXPECT_TRUE(held.keys_down.test(0x42));
    EXPECT_TRUE(held.keys_went_down.test(0x42));
    handle_messages_for(60ms);
    take_input_snapshot();
    EXPECT_FALSE(input_snapshots().current().keys_down.test(0x42));
}

TEST_F(InputWatcher, LogsF8AndSeesNoPad) {
    press("F8");
    EXPECT_THAT(log_lines(), ::testing::Contains(" INFO vesk_hle: input: F8 seen"));
    take_input_snapshot();
    const InputSnapshot snapshot = input_snapshots().current();
    // This machine has no game pad: pad 0 does not answer.
    EXPECT_EQ(snapshot.pad_state, 0);
    EXPECT_EQ(snapshot.pad_buttons_down, 0u);
    EXPECT_EQ(snapshot.triggers[0], 0.0f);
    EXPECT_EQ(snapshot.sticks[3], 0.0f);
}

// Another program's window in the foreground (Wine's notepad, which takes
// the foreground as it opens): keys sent to the game's window do not count.
TEST_F(InputWatcher, CountsNoKeyWhileAnotherProgramHasTheForeground) {
    const zelk::testing::AnotherProgramInFront notepad;

    take_input_snapshot();
    while_handling_messages([&] {
        run_xdotool({"keydown", "--window", x_window_, "a"});
        std::this_thread::sleep_for(150ms);
        take_input_snapshot();
        EXPECT_FALSE(input_snapshots().current().keys_down.test(key_a));
        run_xdotool({"keyup", "--window", x_window_, "a"});
    });
    handle_messages_for(60ms);
    take_input_snapshot();
    const InputSnapshot snapshot = input_snapshots().current();
    EXPECT_FALSE(snapshot.keys_went_down.test(key_a));
    EXPECT_TRUE(snapshot.keys_down.none());
}

}  // namespace
}  // namespace vesk::hle
