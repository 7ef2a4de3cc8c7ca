// The slots of the keys down right now, over every keyboard: a press takes
// the lowest free slot, its release frees it. A slot tells held keys apart
// without saying which key it is.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "keyhelper/KeyHelperProtocol.h"

namespace clackwise::keyhelper {

class TSlotTable {
  public:
    // The slot of a key that goes down; nullopt when it was down already or
    // every slot is taken.
    std::optional<uint8_t> Press(uint32_t Keyboard, unsigned Code);
    // The slot of a key that is down; nullopt when it is not.
    std::optional<uint8_t> Find(uint32_t Keyboard, unsigned Code) const;
    // Frees and returns the slot of a key that goes up; nullopt when it was not down.
    std::optional<uint8_t> Release(uint32_t Keyboard, unsigned Code);
    // Frees the slots of every key down on Keyboard: (code, slot) pairs by slot.
    std::vector<std::pair<unsigned, uint8_t>> ReleaseKeyboard(uint32_t Keyboard);
    // Every key down: (code, slot) pairs by slot.
    std::vector<std::pair<unsigned, uint8_t>> Down() const;

  private:
    std::map<std::pair<uint32_t, unsigned>, uint8_t> Down_;
    uint64_t Taken_ = 0;  // bit N: slot N
    static_assert(KEYHELPER_MAX_SLOTS == 64, "one bit per slot");
};

}  // namespace clackwise::keyhelper
