// A pointer-sized value per thread for what runs per callback or per native
// (the guard's innermost call, the current mod, the game-thread mark). On
// Windows it is one of the system's TLS slots, read and written straight in
// the thread's own block: no call into the system, and none of mingw's
// emulated thread_local, which costs a call per access and allocates on a
// thread's first use. The native build has real thread_local storage.
#pragma once

#include <cstdint>

namespace zelk::host {

class ThreadSlot {
public:
    // Takes a slot for the life of the process. Without one left, get()
    // always gives null and set() does nothing.
    ThreadSlot();
    ThreadSlot(const ThreadSlot&) = delete;
    ThreadSlot& operator=(const ThreadSlot&) = delete;

    void* get() const noexcept {
#if defined(_WIN32)
        if (index_ < direct_slots) return slots()[index_];
        if (index_ == no_slot) return nullptr;
        void* const* expansion = expansion_slots();
        return expansion != nullptr ? expansion[index_ - direct_slots] : nullptr;
#else
        return index_ < native_slot_count ? native_slots()[index_] : nullptr;
#endif
    }

    void set(void* value) noexcept {
#if defined(_WIN32)
        if (index_ < direct_slots) {
            slots()[index_] = value;
            return;
        }
        set_expansion(value);
#else
        if (index_ < native_slot_count) native_slots()[index_] = value;
#endif
    }

private:
    static constexpr std::uint32_t no_slot = 0xFFFFFFFF;
#if defined(_WIN32)
    // The thread environment block of x64 Windows (Wine's is the same):
    // 64 slots in the block itself, the 1024 more in an array it points to,
    // made on a thread's first TlsSetValue of one of them.
    static constexpr std::uint32_t direct_slots = 64;
    static char* thread_block() noexcept {
        char* block;
        asm("movq %%gs:0x30, %0" : "=r"(block));
        return block;
    }
    static void** slots() noexcept { return reinterpret_cast<void**>(thread_block() + 0x1480); }
    static void** expansion_slots() noexcept { return *reinterpret_cast<void***>(thread_block() + 0x1780); }
    void set_expansion(void* value) noexcept;
#else
    static constexpr std::uint32_t native_slot_count = 16;
    static void** native_slots() noexcept;
#endif
    std::uint32_t index_ = no_slot;
};

}  // namespace zelk::host
