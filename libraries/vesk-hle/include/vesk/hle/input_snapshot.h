// The input that mods read during a tick: one snapshot of the keyboard and
// the first game pad, taken by the tick before it runs callbacks. Needs no OS.
#pragma once

#include <bitset>
#include <cstdint>
#include <mutex>

namespace vesk::hle {

struct InputSnapshot {
    std::bitset<256> keys_down;
    std::bitset<256> keys_went_down;  // since the previous snapshot
    std::uint32_t pad_buttons_down = 0;
    std::uint32_t pad_buttons_went_down = 0;
    float triggers[2] = {0, 0};        // left, right: 0..1
    float sticks[4] = {0, 0, 0, 0};    // left x, left y, right x, right y: -1..1
    std::uint8_t pad_state = 2;        // 1 pad answered, 0 no pad, 2 no snapshot yet
};

// The snapshot of this tick, behind its own lock: the tick writes it, the
// mod API reads it from any thread.
class InputSnapshots {
public:
    InputSnapshot current() const;
    void replace(const InputSnapshot& snapshot);

private:
    mutable std::mutex lock_;
    InputSnapshot snapshot_;
};

InputSnapshots& input_snapshots();

// How many mods hold the game's input (capture_input).
class InputHolders {
public:
    void add();
    void remove();  // never below zero
    std::uint32_t count() const;

private:
    mutable std::mutex lock_;
    std::uint32_t count_ = 0;
};

InputHolders& input_holders();

}  // namespace vesk::hle
