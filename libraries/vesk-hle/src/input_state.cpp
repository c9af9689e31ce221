#include "vesk/hle/input_state.h"

#include "larp/mod_api.h"
#include "vesk/hle/input_watcher.h"

#include <algorithm>
#include <iterator>

namespace vesk::hle {
namespace {

struct ButtonBit {
    std::uint16_t xinput;
    std::uint32_t mod_bit;
};

// XInput's button bits (XINPUT_GAMEPAD_*) and where mods see them.
constexpr ButtonBit button_bits[] = {
    {0x0010, LARP_PAD_START},         {0x0020, LARP_PAD_BACK},          {0x1000, LARP_PAD_A},
    {0x2000, LARP_PAD_B},             {0x4000, LARP_PAD_X},             {0x8000, LARP_PAD_Y},
    {0x0001, LARP_PAD_UP},            {0x0002, LARP_PAD_DOWN},          {0x0004, LARP_PAD_LEFT},
    {0x0008, LARP_PAD_RIGHT},         {0x0100, LARP_PAD_LEFT_SHOULDER}, {0x0200, LARP_PAD_RIGHT_SHOULDER},
    {0x0040, LARP_PAD_LEFT_STICK},    {0x0080, LARP_PAD_RIGHT_STICK},
};

float stick(std::int16_t value) { return std::max(-1.0f, static_cast<float>(value) / 32767.0f); }
float trigger(std::uint8_t value) { return static_cast<float>(value) / 255.0f; }

}  // namespace

PadReading pad_reading_of(const XInputValues& values) {
    PadReading reading;
    reading.state = 1;
    for (const auto& bit : button_bits)
        if (values.buttons & bit.xinput) reading.buttons |= bit.mod_bit;
    reading.triggers[0] = trigger(values.left_trigger);
    reading.triggers[1] = trigger(values.right_trigger);
    reading.sticks[0] = stick(values.left_x);
    reading.sticks[1] = stick(values.left_y);
    reading.sticks[2] = stick(values.right_x);
    reading.sticks[3] = stick(values.right_y);
    return reading;
}

std::bitset<256> InputState::record(const InputPoll& poll) {
    std::lock_guard guard(lock_);
    const std::bitset<256> went_down = poll.keys_down & ~last_.keys_down;
    keys_went_down_ |= went_down;
    pad_buttons_went_down_ |= poll.pad.buttons & ~last_.pad.buttons;
    last_ = poll;
    return went_down;
}

InputSnapshot InputState::take_snapshot() {
    std::lock_guard guard(lock_);
    InputSnapshot snapshot;
    snapshot.keys_down = last_.keys_down;
    snapshot.keys_went_down = keys_went_down_;
    snapshot.pad_buttons_down = last_.pad.buttons;
    snapshot.pad_buttons_went_down = pad_buttons_went_down_;
    std::copy(std::begin(last_.pad.triggers), std::end(last_.pad.triggers), std::begin(snapshot.triggers));
    std::copy(std::begin(last_.pad.sticks), std::end(last_.pad.sticks), std::begin(snapshot.sticks));
    snapshot.pad_state = last_.pad.state;
    keys_went_down_.reset();
    pad_buttons_went_down_ = 0;
    return snapshot;
}

InputState& input_state() {
    // Never destroyed: the input thread polls until the process ends.
    static auto* const state = new InputState;
    return *state;
}

void take_input_snapshot() { input_snapshots().replace(input_state().take_snapshot()); }

}  // namespace vesk::hle
