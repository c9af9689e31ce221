// Typed text for mods that want it: a queue of code points that the game
// window's typing hook fills while at least one mod wants text. Needs no OS.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <span>

namespace vesk::gpu {

class TypedText {
public:
    // A mod switched its want_text on or off. Returns whether text capture
    // must now be on; when the last wanter leaves the queue is emptied.
    bool add_wanter();
    bool remove_wanter();
    bool wanted() const;

    // What a mod that wants text but does not read it can leave waiting:
    // the oldest go first beyond it.
    static constexpr std::size_t capacity = 1024;

    // From the typing hook; ignored while no mod wants text.
    void push(char32_t code_point);
    // Takes everything typed so far: writes the first out.size() code
    // points, drops the rest, returns how many were written.
    std::uint32_t take(std::span<std::uint32_t> out);

private:
    mutable std::mutex lock_;
    std::uint32_t wanters_ = 0;
    std::deque<char32_t> queue_;
};

TypedText& typed_text();

}  // namespace vesk::gpu
