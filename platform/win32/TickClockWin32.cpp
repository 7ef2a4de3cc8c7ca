// The tick count is the system's own: milliseconds since start, 32 bits.
#include "platform/TickClock.h"

#include <atomic>

#include "platform/win32/WindowsWin32.h"

namespace clackwise {

namespace {
std::atomic<uint32_t> Offset{0};
}

uint32_t GetTickCount() {
    return ::GetTickCount() + Offset.load(std::memory_order_relaxed);
}

void SetTickCountOffset(uint32_t NewOffset) {
    Offset.store(NewOffset, std::memory_order_relaxed);
}

}  // namespace clackwise
