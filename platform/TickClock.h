// The platform tick count: milliseconds since boot, time asleep included,
// truncated to 32 bits, so it wraps every 2^32 ms like the counter the meter
// expects.
#pragma once

#include <cstdint>

namespace clackwise {

uint32_t GetTickCount();

// For tests and simulations: shift the tick count by Offset milliseconds
// (for example to sit just before the wrap). Offset 0 restores the real count.
void SetTickCountOffset(uint32_t Offset);

}  // namespace clackwise
