#include "vesk/hle/input_watcher.h"

#include "vesk/hle/input_state.h"
#include "zelk/host_log/host_log.h"
#include "zelk/platform/system_module.h"
#include "zelk/platform/unique_handle.h"

#include <windows.h>
#include <xinput.h>

#include <fmt/format.h>

#include <chrono>
#include <exception>
#include <mutex>
#include <thread>

#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002
#endif

namespace vesk::hle {
namespace {

constexpr std::string_view target = "vesk_hle";
constexpr unsigned f8_key = 0x77;
constexpr unsigned first_key = 8, last_key = 254;
constexpr std::chrono::milliseconds poll_period{8};

// Pad 0 through XInput 1.4, loaded when the thread starts: a system without
// it has no pad, and the host still loads.
class PadReader {
public:
    PadReader() : module_(zelk::platform::load_system_module(L"xinput1_4.dll")) {
        if (module_)
            get_state_ = reinterpret_cast<GetState>(reinterpret_cast<void*>(::GetProcAddress(module_.get(), "XInputGetState")));
    }

    PadReading read() const {
        if (get_state_ == nullptr) return {};
        XINPUT_STATE state{};
        if (get_state_(0, &state) != ERROR_SUCCESS) return {};
        const XINPUT_GAMEPAD& pad = state.Gamepad;
        return pad_reading_of({pad.wButtons, pad.bLeftTrigger, pad.bRightTrigger, pad.sThumbLX, pad.sThumbLY,
                               pad.sThumbRX, pad.sThumbRY});
    }

private:
    using GetState = DWORD(WINAPI*)(DWORD, XINPUT_STATE*);
    zelk::platform::UniqueModule module_;
    GetState get_state_ = nullptr;
};

// Wakes the thread every 8 ms. The default timer of Windows ticks every
// 15.6 ms; the high-resolution one keeps the period where the system has it.
class PollTimer {
public:
    PollTimer()
        : timer_(::CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION, TIMER_ALL_ACCESS)) {
        if (!timer_) timer_.reset(::CreateWaitableTimerW(nullptr, FALSE, nullptr));
        LARGE_INTEGER due{};
        due.QuadPart = -static_cast<LONGLONG>(std::chrono::duration_cast<std::chrono::nanoseconds>(poll_period).count() / 100);
        if (timer_ && !::SetWaitableTimer(timer_.get(), &due, static_cast<LONG>(poll_period.count()), nullptr, nullptr,
                                          FALSE))
            timer_.reset();
    }

    void wait() const {
        if (!timer_ || ::WaitForSingleObject(timer_.get(), INFINITE) != WAIT_OBJECT_0)
            std::this_thread::sleep_for(poll_period);
    }

private:
    zelk::platform::UniqueHandle timer_;
};

bool game_has_the_foreground() {
    const HWND window = ::GetForegroundWindow();
    if (window == nullptr) return false;
    DWORD process = 0;
    ::GetWindowThreadProcessId(window, &process);
    return process == ::GetCurrentProcessId();
}

std::bitset<256> keys_down_now() {
    std::bitset<256> keys;
    for (unsigned key = first_key; key <= last_key; ++key)
        if (static_cast<unsigned short>(::GetAsyncKeyState(static_cast<int>(key))) & 0x8000u) keys.set(key);
    return keys;
}

void poll_for_ever() noexcept {
    try {
        const PadReader pad;
        const PollTimer timer;
        for (;;) {
            InputPoll poll;
            // Keys meant for another program are not the game's.
            if (game_has_the_foreground()) poll.keys_down = keys_down_now();
            poll.pad = pad.read();
            if (input_state().record(poll).test(f8_key)) zelk::host_log::info(target, "input: F8 seen");
            timer.wait();
        }
    } catch (...) {
        // Out of memory while logging: mods keep the last state.
    }
}

}  // namespace

void start_input_watcher() {
    static std::once_flag started;
    std::call_once(started, [] {
        try {
            std::thread(poll_for_ever).detach();
        } catch (const std::exception& failure) {
            zelk::host_log::error(target, fmt::format("input: no input thread: {}", failure.what()));
        }
    });
}

}  // namespace vesk::hle
