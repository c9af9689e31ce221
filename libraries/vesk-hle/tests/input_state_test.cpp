// The input rules without the OS: the pad's conversion into the mods' units
// and the edges gathered between two snapshots.
#include "vesk/hle/input_state.h"
#include "vesk/hle/input_watcher.h"

#include "larp/mod_api.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vesk::hle {
namespace {

struct PadCase {
    const char* what;
    XInputValues given;
    std::uint32_t buttons;
    float triggers[2];
    float sticks[4];
};

class PadConversion : public ::testing::TestWithParam<PadCase> {};

TEST_P(PadConversion, GivesTheModsBitsAndRanges) {
    const auto& expected = GetParam();
    SCOPED_TRACE(expected.what);
    const PadReading reading = pad_reading_of(expected.given);
    EXPECT_EQ(reading.state, 1);
    EXPECT_EQ(reading.buttons, expected.buttons) << std::hex << reading.buttons;
    for (int i = 0; i < 2; ++i) EXPECT_FLOAT_EQ(reading.triggers[i], expected.triggers[i]) << "trigger " << i;
    for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(reading.sticks[i], expected.sticks[i]) << "stick " << i;
}

INSTANTIATE_TEST_SUITE_P(
    XInput, PadConversion,
    ::testing::Values(
        PadCase{"nothing held", {}, 0, {0, 0}, {0, 0, 0, 0}},
        PadCase{"A and d-pad up", {.buttons = 0x1000 | 0x0001}, 0x44, {0, 0}, {0, 0, 0, 0}},
        PadCase{"START alone", {.buttons = 0x0010}, 0x0001, {0, 0}, {0, 0, 0, 0}},
        PadCase{"every XInput bit: 10 and 11 dropped", {.buttons = 0xFFFF}, 0x3FFF, {0, 0}, {0, 0, 0, 0}},
        PadCase{"only the bits mods do not see", {.buttons = 0x0C00}, 0, {0, 0}, {0, 0, 0, 0}},
        PadCase{"shoulders and stick presses: bits 10 to 13",
                {.buttons = 0x0100 | 0x0200 | 0x0040 | 0x0080},
                0x3C00,
                {0, 0},
                {0, 0, 0, 0}},
        PadCase{"B, X, Y, BACK and the other arrows: bits 3, 4, 5, 1, 7, 8 and 9",
                {.buttons = 0x2000 | 0x4000 | 0x8000 | 0x0020 | 0x0002 | 0x0004 | 0x0008},
                0x03BA,
                {0, 0},
                {0, 0, 0, 0}},
        PadCase{"triggers at their ends and between",
                {.left_trigger = 255, .right_trigger = 128},
                0,
                {1.0f, 128.0f / 255.0f},
                {0, 0, 0, 0}},
        PadCase{"sticks at their ends: the lowest value is -1, not below",
                {.left_x = 32767, .left_y = -32768, .right_x = -32767, .right_y = 16384},
                0,
                {0, 0},
                {1.0f, -1.0f, -1.0f, 16384.0f / 32767.0f}}));

// One poll of the keyboard and pad, or the tick taking its snapshot.
struct Step {
    std::vector<unsigned> keys_down;
    std::uint32_t pad_buttons = 0;
    bool snapshot = false;
};

constexpr unsigned key_a = 0x41, key_b = 0x42;

Step poll(std::vector<unsigned> keys, std::uint32_t pad_buttons = 0) { return {std::move(keys), pad_buttons, false}; }
Step snapshot() { return {{}, 0, true}; }

struct EdgeCase {
    const char* what;
    std::vector<Step> steps;
    // What the last snapshot holds.
    std::vector<unsigned> down, went_down;
    std::uint32_t pad_down = 0, pad_went_down = 0;
};

class EdgeGathering : public ::testing::TestWithParam<EdgeCase> {};

TEST_P(EdgeGathering, KeepsWhatWentDownUntilTheNextSnapshot) {
    SCOPED_TRACE(GetParam().what);
    InputState state;
    InputSnapshot last;
    for (const Step& step : GetParam().steps) {
        if (step.snapshot) {
            last = state.take_snapshot();
            continue;
        }
        InputPoll reading;
        for (unsigned key : step.keys_down) reading.keys_down.set(key);
        reading.pad.state = 1;
        reading.pad.buttons = step.pad_buttons;
        state.record(reading);
    }
    std::bitset<256> down, went_down;
    for (unsigned key : GetParam().down) down.set(key);
    for (unsigned key : GetParam().went_down) went_down.set(key);
    EXPECT_EQ(last.keys_down, down);
    EXPECT_EQ(last.keys_went_down, went_down);
    EXPECT_EQ(last.pad_buttons_down, GetParam().pad_down);
    EXPECT_EQ(last.pad_buttons_went_down, GetParam().pad_went_down);
}

INSTANTIATE_TEST_SUITE_P(
    Polls, EdgeGathering,
    ::testing::Values(
        EdgeCase{"pressed and released between two ticks", {snapshot(), poll({key_a}), poll({}), snapshot()}, {}, {key_a}},
        EdgeCase{"held across ticks goes down once", {poll({key_a}), snapshot(), poll({key_a}), snapshot()}, {key_a}, {}},
        EdgeCase{"pressed twice between ticks", {poll({key_a}), poll({}), poll({key_a}), snapshot()}, {key_a}, {key_a}},
        EdgeCase{"one key held while another goes down",
                 {poll({key_a}), snapshot(), poll({key_a, key_b}), snapshot()},
                 {key_a, key_b},
                 {key_b}},
        EdgeCase{"no poll between two ticks", {poll({key_a}), snapshot(), snapshot()}, {key_a}, {}},
        EdgeCase{"START pressed alone", {poll({}), snapshot(), poll({}, LARP_PAD_START), snapshot()}, {}, {}, LARP_PAD_START,
                 LARP_PAD_START},
        EdgeCase{"a pad button tapped between ticks",
                 {poll({}, LARP_PAD_A), poll({}, 0), snapshot()},
                 {},
                 {},
                 0,
                 LARP_PAD_A},
        EdgeCase{"A held, up added", {poll({}, 0x04), snapshot(), poll({}, 0x44), snapshot()}, {}, {}, 0x44, 0x40}));

TEST(InputState, ReportsTheKeysThatWentDownInEachPoll) {
    InputState state;
    InputPoll reading;
    reading.keys_down.set(0x77);
    EXPECT_TRUE(state.record(reading).test(0x77));
    EXPECT_FALSE(state.record(reading).test(0x77)) << "still held: not down again";
}

TEST(InputState, CarriesThePadsValuesAndStateIntoTheSnapshot) {
    InputState state;
    EXPECT_EQ(state.take_snapshot().pad_state, 0) << "no poll yet: no pad known";
    state.record({{}, pad_reading_of({.buttons = 0x1000, .left_trigger = 255, .left_x = -32768, .right_y = 32767})});
    InputSnapshot taken = state.take_snapshot();
    EXPECT_EQ(taken.pad_state, 1);
    EXPECT_EQ(taken.pad_buttons_down, 0x0004u);  // XInput's A is the mods' bit 2
    EXPECT_FLOAT_EQ(taken.triggers[0], 1.0f);
    EXPECT_FLOAT_EQ(taken.sticks[0], -1.0f);
    EXPECT_FLOAT_EQ(taken.sticks[3], 1.0f);

    // The pad goes away: every value falls back to 0 with it.
    state.record({{}, PadReading{}});
    taken = state.take_snapshot();
    EXPECT_EQ(taken.pad_state, 0);
    EXPECT_EQ(taken.pad_buttons_down, 0u);
    EXPECT_EQ(taken.pad_buttons_went_down, 0u);
    EXPECT_FLOAT_EQ(taken.triggers[0], 0.0f);
    EXPECT_FLOAT_EQ(taken.sticks[0], 0.0f);
    EXPECT_FLOAT_EQ(taken.sticks[3], 0.0f);
}

TEST(InputState, TheTicksSnapshotIsWhatModsRead) {
    InputPoll reading;
    reading.keys_down.set(key_b);
    input_state().record(reading);
    input_state().record({});
    take_input_snapshot();
    EXPECT_TRUE(input_snapshots().current().keys_went_down.test(key_b));
    EXPECT_FALSE(input_snapshots().current().keys_down.test(key_b));
    take_input_snapshot();
    EXPECT_FALSE(input_snapshots().current().keys_went_down.test(key_b)) << "the edges were cleared by the first";
}

}  // namespace
}  // namespace vesk::hle
