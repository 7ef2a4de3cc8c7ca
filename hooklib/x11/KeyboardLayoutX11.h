// The current keyboard map and layout group, as far as the virtual-key code
// of a key depends on them. The codes of all keys are worked out once per
// map and group, so a keystroke costs a table look-up.
#pragma once

#include <xkbcommon/xkbcommon.h>

#include <array>
#include <cstdint>
#include <memory>

namespace clackwise::hook {

class TKeyboardLayout {
  public:
    TKeyboardLayout() { Rebuild(); }

    // Takes ownership of both (either may be null: then keys are named by
    // their US position alone).
    void Reset(xkb_keymap* Keymap, xkb_state* State);

    // The locked, latched and base groups and modifiers as the server reports them.
    void UpdateState(xkb_mod_mask_t BaseMods, xkb_mod_mask_t LatchedMods, xkb_mod_mask_t LockedMods,
                     xkb_layout_index_t BaseGroup, xkb_layout_index_t LatchedGroup,
                     xkb_layout_index_t LockedGroup);

    // The code the key reports: from its unshifted symbol in the active group,
    // a digit where the layout puts digits on the shifted level (AZERTY), then
    // its US position; VK_NONE when none of them names it.
    uint32_t VirtualKey(xkb_keycode_t Key) const;

  private:
    uint32_t Lookup(xkb_keycode_t Key) const;
    void Rebuild();

    struct KeymapDeleter {
        void operator()(xkb_keymap* Keymap) const { xkb_keymap_unref(Keymap); }
    };
    struct StateDeleter {
        void operator()(xkb_state* State) const { xkb_state_unref(State); }
    };
    std::unique_ptr<xkb_keymap, KeymapDeleter> Keymap_;
    std::unique_ptr<xkb_state, StateDeleter> State_;
    xkb_layout_index_t Group_ = 0;
    std::array<uint32_t, 256> Codes_{};
};

}  // namespace clackwise::hook
