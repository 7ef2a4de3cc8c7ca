#include "hooklib/x11/KeyboardLayoutX11.h"

#include "hooklib/x11/VirtualKeysX11.h"

namespace clackwise::hook {

namespace {

xkb_keysym_t SymAtLevel(xkb_keymap* Keymap, xkb_keycode_t Key, xkb_layout_index_t Layout,
                        xkb_level_index_t Level) {
    const xkb_keysym_t* Syms = nullptr;
    const int Count = xkb_keymap_key_get_syms_by_level(Keymap, Key, Layout, Level, &Syms);
    return Count > 0 ? Syms[0] : XKB_KEY_NoSymbol;
}

bool IsLetter(uint32_t Code) {
    return Code >= 'A' && Code <= 'Z';
}

}  // namespace

void TKeyboardLayout::Reset(xkb_keymap* Keymap, xkb_state* State) {
    Keymap_.reset(Keymap);
    State_.reset(State);
    Rebuild();
}

void TKeyboardLayout::Rebuild() {
    Group_ = State_ ? xkb_state_serialize_layout(State_.get(), XKB_STATE_LAYOUT_EFFECTIVE) : 0;
    for (size_t Key = 0; Key < Codes_.size(); ++Key)
        Codes_[Key] = Lookup(static_cast<xkb_keycode_t>(Key));
}

void TKeyboardLayout::UpdateState(xkb_mod_mask_t BaseMods, xkb_mod_mask_t LatchedMods,
                                  xkb_mod_mask_t LockedMods, xkb_layout_index_t BaseGroup,
                                  xkb_layout_index_t LatchedGroup, xkb_layout_index_t LockedGroup) {
    if (!State_) return;
    xkb_state_update_mask(State_.get(), BaseMods, LatchedMods, LockedMods, BaseGroup, LatchedGroup,
                          LockedGroup);
    // Modifiers leave the codes as they are (they come from the first two
    // levels); only another group changes them.
    if (xkb_state_serialize_layout(State_.get(), XKB_STATE_LAYOUT_EFFECTIVE) != Group_) Rebuild();
}

uint32_t TKeyboardLayout::VirtualKey(xkb_keycode_t Key) const {
    return Key < Codes_.size() ? Codes_[Key] : Lookup(Key);
}

uint32_t TKeyboardLayout::Lookup(xkb_keycode_t Key) const {
    if (Keymap_ && State_) {
        const xkb_layout_index_t Layout = xkb_state_key_get_layout(State_.get(), Key);
        if (Layout != XKB_LAYOUT_INVALID) {
            const uint32_t Plain = VirtualKeyFromKeysym(SymAtLevel(Keymap_.get(), Key, Layout, 0));
            const xkb_keysym_t Shifted = SymAtLevel(Keymap_.get(), Key, Layout, 1);
            if (!IsLetter(Plain) && Shifted >= XKB_KEY_0 && Shifted <= XKB_KEY_9) {
                return '0' + (Shifted - XKB_KEY_0);
            }
            if (Plain != 0) return Plain;
        }
    }
    const uint32_t Positional = VirtualKeyFromPosition(Key);
    return Positional != 0 ? Positional : VkNone;
}

}  // namespace clackwise::hook
