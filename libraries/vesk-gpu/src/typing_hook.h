// Typing from the game's window: its window procedure is replaced by one
// that, while a mod wants text, turns key presses into characters for the
// typed-text queue and always hands the message on to the game's own.
#pragma once

#include <windows.h>

namespace vesk::gpu {

// A window the title presents into; typing is taken from it once the
// overlay has started.
void note_game_window(HWND window) noexcept;
// The overlay has started: typing is taken from the windows noted so far
// and from every one noted later.
void start_typing() noexcept;

}  // namespace vesk::gpu
