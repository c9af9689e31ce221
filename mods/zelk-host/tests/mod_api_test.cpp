// The mod API table as mods meet it: a test mod DLL is loaded and given the
// host's real table through its larp_mod_main, and the entries are called
// as a mod calls them (with that mod current, or from outside).
#include "runtime/mods/api_table.h"
#include "runtime/mods/mod_calls.h"
#include "runtime/mods/mod_registry.h"
#include "runtime/mods/tick_state.h"
#include "vesk/gpu/overlay_content.h"
#include "vesk/gpu/typed_text.h"
#include "vesk/hle/input_snapshot.h"
#include "zelk/host_log/host_log.h"
#include "zelk/platform/unique_handle.h"
#include "zelk/testing/host_log_text.h"
#include "zelk/testing/build_layout.h"
#include "zelk/testing/temporary_folder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <fstream>
#include <sstream>

namespace zelk::host::mods {
namespace {

using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::Not;

template <typename Function>
Function probe(HMODULE module, const char* name) {
    auto* address = reinterpret_cast<void*>(::GetProcAddress(module, name));
    if (address == nullptr) throw std::runtime_error(std::string("the probe mod exports no ") + name);
    return reinterpret_cast<Function>(address);
}

// The probe mod loaded and registered as a mod, its larp_mod_main called
// with the host's table; the host log goes to a file of this test.
class ModApi : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(host_log::open_log_file(folder_.path() / L"zelk-host.log"));
        module_.reset(::LoadLibraryW((zelk::testing::tests_folder() / L"test-mods" / L"api_probe_mod.dll").c_str()));
        ASSERT_TRUE(module_.valid());
        ModRecord record;
        record.name = "api_probe_mod";
        record.data_folder = "C:\\mods-data\\api_probe_mod";
        id_ = mod_registry().add(std::move(record));
        ticks_at_load_ = ticks_begun();
        call_mod_main(id_, probe<LarpModMain>(module_.get(), "larp_mod_main"), mod_api_table());
        api_ = probe<const LarpModApi* (*)()>(module_.get(), "probe_table")();
    }

    void TearDown() override {
        // The mod's own thread must be done before its DLL goes, and its
        // record with it: the next case starts from a clean registry.
        if (module_) probe<const char* (*)()>(module_.get(), "probe_data_dir_outside")();
        mod_registry().remove(id_);
    }

    std::vector<std::string> log_lines() const {
        return zelk::testing::host_log_messages(folder_.path() / L"zelk-host.log");
    }

    template <typename Body>
    void as_the_mod(Body&& body) {
        CurrentModScope current(id_);
        body();
    }

    zelk::testing::TemporaryFolder folder_;
    platform::UniqueModule module_;
    std::uint32_t id_ = 0;
    // 0 in a process of its own; cases before this one may have ticked.
    std::uint64_t ticks_at_load_ = 0;
    const LarpModApi* api_ = nullptr;
};

TEST_F(ModApi, IsOneStaticTableOfTheV4Layout) {
    EXPECT_EQ(api_, mod_api_table());
    EXPECT_EQ(api_->size, 184u);
    EXPECT_EQ(api_->version, 4u);
    const auto* entries = reinterpret_cast<void* const*>(reinterpret_cast<const std::byte*>(api_) + 8);
    for (int n = 0; n < 22; ++n) EXPECT_NE(entries[n], nullptr) << n;
}

TEST_F(ModApi, RegistersTheModsCallbacksAndRunsThemWithTheModCurrent) {
    EXPECT_EQ(probe<unsigned long long (*)()>(module_.get(), "probe_tick_count_in_main")(), ticks_at_load_);
    EXPECT_STREQ(probe<const char* (*)()>(module_.get(), "probe_data_dir_in_main")(), "C:\\mods-data\\api_probe_mod");
    begin_tick();
    run_tick_callbacks();
    EXPECT_EQ(probe<unsigned long long (*)()>(module_.get(), "probe_ticks_run")(), 1u);
    EXPECT_EQ(probe<unsigned long long (*)()>(module_.get(), "probe_tick_count_in_tick")(), ticks_at_load_ + 1);

    const auto echoed = run_mod_command("echo", "a b  c");
    ASSERT_TRUE(echoed.has_value());
    EXPECT_EQ(echoed->lines, (std::vector<std::string>{"echo says", "a b  c"}));

    probe<void (*)(bool)>(module_.get(), "probe_set_script_answer")(false);
    EXPECT_FALSE(run_script_start_callbacks(0xABCD));
    EXPECT_EQ(probe<std::uint32_t (*)()>(module_.get(), "probe_last_script")(), 0xABCDu);
    probe<void (*)(bool)>(module_.get(), "probe_set_script_answer")(true);
    EXPECT_TRUE(run_script_start_callbacks(0x1));

    const auto record = mod_registry().remove(id_);
    ASSERT_TRUE(record.has_value());
    run_unload_callbacks(*record);
    EXPECT_EQ(probe<int (*)()>(module_.get(), "probe_unloads_run")(), 1);
    EXPECT_THAT(log_lines(), Contains(" INFO mod: [probe] loaded"));
}

TEST_F(ModApi, IgnoresEntriesThatNeedAModWhenCalledFromTheModsOwnThread) {
    EXPECT_STREQ(probe<const char* (*)()>(module_.get(), "probe_data_dir_outside")(), "");
    begin_tick();
    run_tick_callbacks();
    EXPECT_EQ(probe<unsigned long long (*)()>(module_.get(), "probe_ticks_run")(), 1u);  // only the one from main
    const auto lines = log_lines();
    EXPECT_THAT(lines, Contains(" WARN zelk_host::mods: mods: on_tick called outside a mod's larp_mod_main or "
                                "callbacks; ignored"));
    EXPECT_THAT(lines, Contains(" WARN zelk_host::mods: mods: data_dir called outside a mod's larp_mod_main or "
                                "callbacks; ignored"));
}

TEST_F(ModApi, WarnsWithEachEntrysNameOutsideAMod) {
    std::uint32_t out[4];
    api_->on_command("x", [](const char*, void*) {}, nullptr);
    api_->capture_input(true);
    api_->on_unload([](void*) {}, nullptr);
    api_->on_script_start([](std::uint32_t, void*) { return true; }, nullptr);
    api_->bare_content(true);
    api_->want_text(true);
    EXPECT_EQ(api_->typed(out, 4), 0u);
    const auto lines = log_lines();
    for (const char* entry : {"on_command", "capture_input", "on_unload", "on_script_start", "bare_content",
                              "want_text", "typed"}) {
        EXPECT_THAT(lines, Contains(std::string(" WARN zelk_host::mods: mods: ") + entry +
                                    " called outside a mod's larp_mod_main or callbacks; ignored"));
    }
    EXPECT_EQ(vesk::hle::input_holders().count(), 0u);
    EXPECT_FALSE(vesk::gpu::typed_text().wanted());
}

struct CommandCase {
    const char* given;
    const char* registered;  // null: refused with the warning
};

class ModCommandNames : public ModApi, public ::testing::WithParamInterface<CommandCase> {};

TEST_P(ModCommandNames, AreTakenTrimmedAndLoweredOrRefused) {
    as_the_mod([&] { api_->on_command(GetParam().given, [](const char*, void*) {}, nullptr); });
    const std::string warning =
        std::string(" WARN zelk_host::mods: mods: command name `") + GetParam().given +
        "` not taken (empty, spaced, or larp's own)";
    if (GetParam().registered) {
        EXPECT_TRUE(run_mod_command(GetParam().registered, "").has_value());
        EXPECT_THAT(log_lines(), Not(Contains(warning)));
    } else {
        EXPECT_THAT(log_lines(), Contains(warning));
    }
}

INSTANTIATE_TEST_SUITE_P(Names, ModCommandNames,
                         ::testing::Values(CommandCase{"  Foo  ", "foo"}, CommandCase{"TELEPORT", "teleport"},
                                           CommandCase{"fade", nullptr}, CommandCase{"Reload", nullptr},
                                           CommandCase{"two words", nullptr}, CommandCase{"", nullptr},
                                           CommandCase{"   ", nullptr}));

struct PanelCase {
    const char* what;
    std::uint32_t panel;
    std::uint16_t columns;
    std::uint32_t count;
    bool accepted;
};

class ModPanels : public ModApi, public ::testing::WithParamInterface<PanelCase> {};

TEST_P(ModPanels, ReplaceThePanelOnlyWhenEveryArgumentHolds) {
    const LarpTextPart before_parts[] = {{"before", 0, 0, 0, 0, 0, {0, 0}}};
    const LarpPanelRow before_row = {before_parts, 1, 0, 0, 0, 0, 0, 0, {0}};
    ASSERT_TRUE(api_->set_panel(0, 40, &before_row, 1));
    ASSERT_TRUE(api_->set_panel(1, 40, &before_row, 1));
    const auto before = vesk::gpu::overlay_content().panel(GetParam().panel % 2);

    const LarpTextPart parts[] = {{"after", 200, 1, 0, 0, 0, {0, 0}}};
    const std::vector<LarpPanelRow> rows(65, LarpPanelRow{parts, 1, 1, 0, 0, 0, 0, 0, {0}});
    EXPECT_EQ(api_->set_panel(GetParam().panel, GetParam().columns, rows.data(), GetParam().count), GetParam().accepted)
        << GetParam().what;
    const auto after = vesk::gpu::overlay_content().panel(GetParam().panel % 2);
    if (!GetParam().accepted) {
        EXPECT_EQ(after, before);
        return;
    }
    ASSERT_TRUE(after.has_value());
    EXPECT_EQ(after->rows.size(), GetParam().count);
    EXPECT_EQ(after->rows.at(0).parts.at(0).column, GetParam().columns);  // column 200, clamped
}

INSTANTIATE_TEST_SUITE_P(Panels, ModPanels,
                         ::testing::Values(PanelCase{"panel 0", 0, 40, 2, true}, PanelCase{"panel 1", 1, 120, 64, true},
                                           PanelCase{"panel 2", 2, 40, 1, false},
                                           PanelCase{"3 columns", 0, 3, 1, false},
                                           PanelCase{"121 columns", 1, 121, 1, false},
                                           PanelCase{"65 rows", 0, 40, 65, false}));

TEST_F(ModApi, ClearsOnlyPanelsZeroAndOne) {
    const LarpPanelRow row = {nullptr, 0, 3, 0, 0, 0, 0, 0, {0}};
    ASSERT_TRUE(api_->set_panel(1, 40, &row, 1));
    api_->clear_panel(7);
    EXPECT_TRUE(vesk::gpu::overlay_content().panel(1).has_value());
    api_->clear_panel(1);
    EXPECT_FALSE(vesk::gpu::overlay_content().panel(1).has_value());
}

TEST_F(ModApi, ClampsNoticeTimesAndNamesTheMod) {
    struct NoticeCase {
        std::uint32_t given, shown;
    };
    for (const auto [given, shown] :
         {NoticeCase{0, 500}, NoticeCase{499, 500}, NoticeCase{2000, 2000}, NoticeCase{120000, 60000}}) {
        const auto before = std::chrono::steady_clock::now();
        as_the_mod([&] { api_->notify("hi", given); });
        const auto after = std::chrono::steady_clock::now();
        const auto notices = vesk::gpu::overlay_content().notices(before);
        ASSERT_FALSE(notices.empty());
        const auto& notice = notices.back();
        EXPECT_EQ(notice.mod_name, "api_probe_mod");
        EXPECT_GE(notice.expires, before + std::chrono::milliseconds(shown)) << given;
        EXPECT_LE(notice.expires, after + std::chrono::milliseconds(shown)) << given;
    }
}

TEST_F(ModApi, ReadsAnEmptyInputSnapshotBeforeTheFirst) {
    EXPECT_FALSE(api_->key_down(300));
    EXPECT_FALSE(api_->key_pressed(300));
    EXPECT_FALSE(api_->key_down(0x41));
    LarpPadState pad;
    std::memset(&pad, 0xAB, sizeof pad);
    EXPECT_EQ(api_->pad_state(&pad), 2);
    EXPECT_EQ(pad.state, 2u);
    EXPECT_EQ(pad.buttons, 0u);
    EXPECT_EQ(pad.right_stick_y, 0.0f);
    EXPECT_EQ(api_->pad_state(nullptr), 2);
    EXPECT_FALSE(api_->pad_pressed(0xFFFFFFFF));

    vesk::hle::InputSnapshot snapshot;
    snapshot.keys_down.set(0x41);
    snapshot.keys_went_down.set(0x42);
    snapshot.pad_state = 1;
    snapshot.pad_buttons_down = 0x44;
    snapshot.pad_buttons_went_down = 0x1;
    snapshot.sticks[3] = -1.0f;
    vesk::hle::input_snapshots().replace(snapshot);
    EXPECT_TRUE(api_->key_down(0x41));
    EXPECT_FALSE(api_->key_pressed(0x41));
    EXPECT_TRUE(api_->key_pressed(0x42));
    EXPECT_EQ(api_->pad_state(&pad), 1);
    EXPECT_EQ(pad.buttons, 0x44u);
    EXPECT_EQ(pad.right_stick_y, -1.0f);
    EXPECT_TRUE(api_->pad_pressed(LARP_PAD_START));
    EXPECT_FALSE(api_->pad_pressed(LARP_PAD_A));
    // As it was: the next case sees no snapshot either.
    vesk::hle::input_snapshots().replace({});
}

TEST_F(ModApi, GivesTypedTextOnlyToAModThatWantsIt) {
    std::uint32_t out[8] = {};
    as_the_mod([&] { EXPECT_EQ(api_->typed(out, 8), 0u); });
    for (char32_t c : std::u32string(U"ignored")) vesk::gpu::typed_text().push(c);
    as_the_mod([&] { api_->want_text(true); });
    EXPECT_TRUE(vesk::gpu::typed_text().wanted());
    for (char32_t c : std::u32string(U"abcdefghij")) vesk::gpu::typed_text().push(c);
    as_the_mod([&] { EXPECT_EQ(api_->typed(out, 4), 4u); });
    EXPECT_EQ(std::u32string(out, out + 4), U"abcd");
    vesk::gpu::typed_text().push(U'\u00e9');
    vesk::gpu::typed_text().push(U'z');
    as_the_mod([&] { EXPECT_EQ(api_->typed(out, 8), 2u); });
    EXPECT_EQ(out[0], 0xE9u);
    EXPECT_EQ(out[1], static_cast<std::uint32_t>('z'));
    as_the_mod([&] { api_->want_text(false); });
    EXPECT_FALSE(vesk::gpu::typed_text().wanted());
}

TEST_F(ModApi, CountsInputHoldersOncePerMod) {
    as_the_mod([&] {
        api_->capture_input(true);
        api_->capture_input(true);
    });
    EXPECT_EQ(vesk::hle::input_holders().count(), 1u);
    as_the_mod([&] { api_->capture_input(false); });
    EXPECT_EQ(vesk::hle::input_holders().count(), 0u);
}

TEST_F(ModApi, LogsWhenTheBareContentIsFirstAndNoLongerAskedFor) {
    as_the_mod([&] {
        api_->bare_content(true);
        api_->bare_content(true);
        api_->bare_content(false);
    });
    const auto lines = log_lines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), " INFO zelk_host::mods: mods: the bare content asked for"), 1);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), " INFO zelk_host::mods: mods: the bare content no longer asked for"),
              1);
}

TEST_F(ModApi, LogsAndRepliesAsTheModWrote) {
    api_->log("tag", "text with\nbreak");
    api_->log(nullptr, nullptr);
    api_->reply("nobody asked");
    const auto lines = log_lines();
    EXPECT_THAT(lines, Contains(" INFO mod: [tag] text with\\nbreak"));
    EXPECT_THAT(lines, Contains(" INFO mod: [] "));
    EXPECT_THAT(lines, Contains(" INFO mod: reply outside a command: nobody asked"));
}

TEST_F(ModApi, RefusesNativesAndCountsTimeOnlyOnceTheRuntimeRuns) {
    std::uint64_t result[4] = {1, 2, 3, 4};
    const std::uint64_t arguments[1] = {0};
    EXPECT_EQ(api_->invoke(0x846236CE52DD0A38ull, arguments, 1, result), 0u);
    EXPECT_FALSE(api_->has_native(0x846236CE52DD0A38ull));
    EXPECT_EQ(api_->seconds(), 0.0);
    record_time_base();
    ::Sleep(20);
    EXPECT_GT(api_->seconds(), 0.0);
    EXPECT_LT(api_->seconds(), 60.0);
}

}  // namespace
}  // namespace zelk::host::mods
