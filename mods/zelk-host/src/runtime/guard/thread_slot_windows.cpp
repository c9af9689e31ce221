#include "runtime/guard/thread_slot.h"

#include <windows.h>

namespace zelk::host {

ThreadSlot::ThreadSlot() {
    const DWORD index = ::TlsAlloc();
    if (index != TLS_OUT_OF_INDEXES) index_ = index;
}

void ThreadSlot::set_expansion(void* value) noexcept {
    if (index_ == no_slot) return;
    if (void** expansion = expansion_slots()) {
        expansion[index_ - direct_slots] = value;
        return;
    }
    // The thread's first value in a slot beyond the block: the system makes
    // the array. TlsSetValue clears the last error, which the caller may
    // still want.
    const DWORD last_error = ::GetLastError();
    ::TlsSetValue(index_, value);
    ::SetLastError(last_error);
}

}  // namespace zelk::host
