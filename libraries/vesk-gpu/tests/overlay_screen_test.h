// What the overlay's screen tests share: the test content of
// overlay_test_content.h set straight into the overlay, and a fixture with
// the host log in a folder of its own and the frame hooks in place.
#pragma once

#include "overlay_test_content.h"
#include "presenting_window.h"

#include "vesk/gpu/frame_hooks.h"
#include "vesk/gpu/overlay_content.h"
#include "zelk/host_log/host_log.h"
#include "zelk/testing/temporary_folder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace vesk::gpu::testing {

// Panel 0: a title row on a style 2 band, a rule, and a row in a colour of
// the mod's own. Panel 1: one plain row. One notice of mod "zelk".
inline void show_the_test_content(std::chrono::milliseconds notice_time = std::chrono::seconds(60)) {
    Panel left{24, {}};
    left.rows.push_back({{{"Zelk overlay", 0, 1}}, 2});
    left.rows.push_back({{}, 3});
    left.rows.push_back({{{"own colour", 2, 9, own_colour.r, own_colour.g, own_colour.b}}, 0});
    overlay_content().set_panel(0, left);
    overlay_content().set_panel(1, Panel{12, {{{{"right", 0, 0}}, 0}}});
    overlay_content().add_notice({"saved", "zelk", std::chrono::steady_clock::now() + notice_time});
}

class OverlayOnScreen : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(zelk::host_log::open_log_file(log_));
        start_frame_hooks();
    }
    std::vector<std::string> messages() const { return host_log_messages(log_); }

    zelk::testing::TemporaryFolder folder_;
    std::filesystem::path log_ = folder_.path() / L"zelk-host.log";
};

}  // namespace vesk::gpu::testing
