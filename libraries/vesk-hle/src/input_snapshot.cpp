#include "vesk/hle/input_snapshot.h"

namespace vesk::hle {

InputSnapshot InputSnapshots::current() const {
    std::lock_guard guard(lock_);
    return snapshot_;
}

void InputSnapshots::replace(const InputSnapshot& snapshot) {
    std::lock_guard guard(lock_);
    snapshot_ = snapshot;
}

InputSnapshots& input_snapshots() {
    static auto* const snapshots = new InputSnapshots;
    return *snapshots;
}

void InputHolders::add() {
    std::lock_guard guard(lock_);
    ++count_;
}

void InputHolders::remove() {
    std::lock_guard guard(lock_);
    if (count_ > 0) --count_;
}

std::uint32_t InputHolders::count() const {
    std::lock_guard guard(lock_);
    return count_;
}

InputHolders& input_holders() {
    static auto* const holders = new InputHolders;
    return *holders;
}

}  // namespace vesk::hle
