#include "keyhelper/SlotTable.h"

#include <algorithm>
#include <bit>

namespace clackwise::keyhelper {

std::optional<uint8_t> TSlotTable::Press(uint32_t Keyboard, unsigned Code) {
    if (Taken_ == ~uint64_t{0} || Down_.contains({Keyboard, Code})) return std::nullopt;
    const auto Slot = static_cast<uint8_t>(std::countr_one(Taken_));
    Taken_ |= uint64_t{1} << Slot;
    Down_.emplace(std::pair{Keyboard, Code}, Slot);
    return Slot;
}

std::optional<uint8_t> TSlotTable::Find(uint32_t Keyboard, unsigned Code) const {
    const auto It = Down_.find({Keyboard, Code});
    if (It == Down_.end()) return std::nullopt;
    return It->second;
}

std::optional<uint8_t> TSlotTable::Release(uint32_t Keyboard, unsigned Code) {
    const auto It = Down_.find({Keyboard, Code});
    if (It == Down_.end()) return std::nullopt;
    const uint8_t Slot = It->second;
    Taken_ &= ~(uint64_t{1} << Slot);
    Down_.erase(It);
    return Slot;
}

std::vector<std::pair<unsigned, uint8_t>> TSlotTable::ReleaseKeyboard(uint32_t Keyboard) {
    std::vector<std::pair<unsigned, uint8_t>> Freed;
    for (auto It = Down_.lower_bound({Keyboard, 0});
         It != Down_.end() && It->first.first == Keyboard;) {
        Freed.emplace_back(It->first.second, It->second);
        Taken_ &= ~(uint64_t{1} << It->second);
        It = Down_.erase(It);
    }
    std::sort(Freed.begin(), Freed.end(), [](auto A, auto B) { return A.second < B.second; });
    return Freed;
}

std::vector<std::pair<unsigned, uint8_t>> TSlotTable::Down() const {
    std::vector<std::pair<unsigned, uint8_t>> All;
    for (const auto& [Key, Slot] : Down_) All.emplace_back(Key.second, Slot);
    std::sort(All.begin(), All.end(), [](auto A, auto B) { return A.second < B.second; });
    return All;
}

}  // namespace clackwise::keyhelper
