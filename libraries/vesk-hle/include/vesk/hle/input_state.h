// The input state the input thread gathers between two ticks: what is down
// now and what went down since the tick took its last snapshot. Needs no OS.
#pragma once

#include "vesk/hle/input_snapshot.h"

#include <bitset>
#include <cstdint>
#include <mutex>

namespace vesk::hle {

// What XInputGetState reports for a pad, in XInput's own units.
struct XInputValues {
    std::uint16_t buttons = 0;
    std::uint8_t left_trigger = 0, right_trigger = 0;
    std::int16_t left_x = 0, left_y = 0, right_x = 0, right_y = 0;
};

// Pad 0 in the mods' units; the default is a pad that did not answer.
struct PadReading {
    std::uint8_t state = 0;        // 1 answered, 0 did not (every value then 0)
    std::uint32_t buttons = 0;     // LARP_PAD_* bits
    float triggers[2] = {0, 0};    // 0..1
    float sticks[4] = {0, 0, 0, 0};  // -1..1
};

// An answering pad's values: buttons in the mods' bit order (XInput's bits
// 10 and 11 dropped), triggers divided by 255, sticks by 32767 and at
// least -1.
PadReading pad_reading_of(const XInputValues& values);

struct InputPoll {
    std::bitset<256> keys_down;
    PadReading pad;
};

class InputState {
public:
    // Stores one poll and gathers what went down since the previous poll
    // into the edges; returns the keys that went down in this poll.
    std::bitset<256> record(const InputPoll& poll);
    // The state as a snapshot; the gathered edges start again from nothing.
    InputSnapshot take_snapshot();

private:
    std::mutex lock_;
    InputPoll last_;
    std::bitset<256> keys_went_down_;
    std::uint32_t pad_buttons_went_down_ = 0;
};

// The one input state of the process, written by the input thread.
InputState& input_state();

}  // namespace vesk::hle
