// A key message as the hook library delivers it to a window: the key code and
// the flag word, compared and printed by the capture tests.
#pragma once

#include <cstdint>
#include <ostream>

namespace clackwise::test::messages {

// The flag word of a press, a repeat and a release, before the scan code is added.
inline constexpr uint32_t PressBits = 0x00000001, RepeatBits = 0x40000001, ReleaseBits = 0xC0000001;

struct Message {
    int32_t Key;
    uint32_t Flags;
    bool operator==(const Message&) const = default;
};

inline std::ostream& operator<<(std::ostream& Out, const Message& M) {
    return Out << "{" << M.Key << ", 0x" << std::hex << M.Flags << std::dec << "}";
}

}  // namespace clackwise::test::messages
