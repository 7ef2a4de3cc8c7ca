#include "hooklib/x11/VirtualKeysX11.h"

#include <array>
#include <utility>

namespace clackwise::hook {

namespace {

// X key codes are Linux input codes shifted by 8.
constexpr xkb_keycode_t EvdevOffset = 8;

struct SymCode {
    xkb_keysym_t Sym;
    uint32_t Code;
};

constexpr SymCode SymCodes[] = {
    {XKB_KEY_BackSpace, 0x08},
    {XKB_KEY_Tab, 0x09},
    {XKB_KEY_ISO_Left_Tab, 0x09},
    {XKB_KEY_Clear, 0x0C},
    {XKB_KEY_KP_Begin, 0x0C},
    {XKB_KEY_Return, 0x0D},
    {XKB_KEY_KP_Enter, 0x0D},
    {XKB_KEY_Shift_L, VkShift},
    {XKB_KEY_Shift_R, VkShift},
    {XKB_KEY_Control_L, VkControl},
    {XKB_KEY_Control_R, VkControl},
    {XKB_KEY_Alt_L, VkMenu},
    {XKB_KEY_Alt_R, VkMenu},
    {XKB_KEY_Meta_L, VkMenu},
    {XKB_KEY_Meta_R, VkMenu},
    {XKB_KEY_ISO_Level3_Shift, VkMenu},  // AltGr
    {XKB_KEY_Mode_switch, VkMenu},
    {XKB_KEY_Pause, 0x13},
    {XKB_KEY_Caps_Lock, 0x14},
    {XKB_KEY_Escape, 0x1B},
    {XKB_KEY_space, 0x20},
    {XKB_KEY_KP_Space, 0x20},
    {XKB_KEY_Prior, 0x21},
    {XKB_KEY_KP_Prior, 0x21},
    {XKB_KEY_Next, 0x22},
    {XKB_KEY_KP_Next, 0x22},
    {XKB_KEY_End, 0x23},
    {XKB_KEY_KP_End, 0x23},
    {XKB_KEY_Home, 0x24},
    {XKB_KEY_KP_Home, 0x24},
    {XKB_KEY_Left, 0x25},
    {XKB_KEY_KP_Left, 0x25},
    {XKB_KEY_Up, 0x26},
    {XKB_KEY_KP_Up, 0x26},
    {XKB_KEY_Right, 0x27},
    {XKB_KEY_KP_Right, 0x27},
    {XKB_KEY_Down, 0x28},
    {XKB_KEY_KP_Down, 0x28},
    {XKB_KEY_Select, 0x29},
    {XKB_KEY_Execute, 0x2B},
    {XKB_KEY_Print, 0x2C},
    {XKB_KEY_Sys_Req, 0x2C},
    {XKB_KEY_Insert, 0x2D},
    {XKB_KEY_KP_Insert, 0x2D},
    {XKB_KEY_Delete, 0x2E},
    {XKB_KEY_KP_Delete, 0x2E},
    {XKB_KEY_Help, 0x2F},
    {XKB_KEY_Super_L, 0x5B},
    {XKB_KEY_Super_R, 0x5C},
    {XKB_KEY_Menu, 0x5D},
    {XKB_KEY_XF86Sleep, 0x5F},
    {XKB_KEY_KP_Multiply, 0x6A},
    {XKB_KEY_KP_Add, 0x6B},
    {XKB_KEY_KP_Separator, 0x6C},
    {XKB_KEY_KP_Subtract, 0x6D},
    {XKB_KEY_KP_Decimal, 0x6E},
    {XKB_KEY_KP_Divide, 0x6F},
    {XKB_KEY_Num_Lock, 0x90},
    {XKB_KEY_Scroll_Lock, 0x91},
    {XKB_KEY_XF86Back, 0xA6},
    {XKB_KEY_XF86Forward, 0xA7},
    {XKB_KEY_XF86Refresh, 0xA8},
    {XKB_KEY_XF86Stop, 0xA9},
    {XKB_KEY_XF86Search, 0xAA},
    {XKB_KEY_XF86Favorites, 0xAB},
    {XKB_KEY_XF86HomePage, 0xAC},
    {XKB_KEY_XF86AudioMute, 0xAD},
    {XKB_KEY_XF86AudioLowerVolume, 0xAE},
    {XKB_KEY_XF86AudioRaiseVolume, 0xAF},
    {XKB_KEY_XF86AudioNext, 0xB0},
    {XKB_KEY_XF86AudioPrev, 0xB1},
    {XKB_KEY_XF86AudioStop, 0xB2},
    {XKB_KEY_XF86AudioPlay, 0xB3},
    {XKB_KEY_XF86Mail, 0xB4},
    {XKB_KEY_XF86AudioMedia, 0xB5},
    {XKB_KEY_XF86MyComputer, 0xB6},
    {XKB_KEY_XF86Calculator, 0xB7},
    {XKB_KEY_semicolon, 0xBA},
    {XKB_KEY_equal, 0xBB},
    {XKB_KEY_plus, 0xBB},
    {XKB_KEY_comma, 0xBC},
    {XKB_KEY_minus, 0xBD},
    {XKB_KEY_period, 0xBE},
    {XKB_KEY_slash, 0xBF},
    {XKB_KEY_grave, 0xC0},
    {XKB_KEY_bracketleft, 0xDB},
    {XKB_KEY_backslash, 0xDC},
    {XKB_KEY_bracketright, 0xDD},
    {XKB_KEY_apostrophe, 0xDE},
    {XKB_KEY_less, 0xE2},
};

// US layout, indexed by Linux input code.
constexpr auto PositionCodes = [] {
    std::array<uint8_t, 128> Codes{};
    const char* Row1 = "1234567890";
    for (int i = 0; i < 10; ++i) Codes[2 + i] = static_cast<uint8_t>(Row1[i]);
    const char* Row2 = "QWERTYUIOP";
    for (int i = 0; i < 10; ++i) Codes[16 + i] = static_cast<uint8_t>(Row2[i]);
    const char* Row3 = "ASDFGHJKL";
    for (int i = 0; i < 9; ++i) Codes[30 + i] = static_cast<uint8_t>(Row3[i]);
    const char* Row4 = "ZXCVBNM";
    for (int i = 0; i < 7; ++i) Codes[44 + i] = static_cast<uint8_t>(Row4[i]);
    for (int i = 0; i < 10; ++i) Codes[59 + i] = static_cast<uint8_t>(0x70 + i);  // F1-F10
    constexpr std::pair<int, uint8_t> Others[] = {
        {1, 0x1B},   {12, 0xBD},  {13, 0xBB},  {14, 0x08},  {15, 0x09},  {26, 0xDB},  {27, 0xDD},
        {28, 0x0D},  {29, 0x11},  {39, 0xBA},  {40, 0xDE},  {41, 0xC0},  {42, 0x10},  {43, 0xDC},
        {51, 0xBC},  {52, 0xBE},  {53, 0xBF},  {54, 0x10},  {55, 0x6A},  {56, 0x12},  {57, 0x20},
        {58, 0x14},  {69, 0x90},  {70, 0x91},  {71, 0x67},  {72, 0x68},  {73, 0x69},  {74, 0x6D},
        {75, 0x64},  {76, 0x65},  {77, 0x66},  {78, 0x6B},  {79, 0x61},  {80, 0x62},  {81, 0x63},
        {82, 0x60},  {83, 0x6E},  {86, 0xE2},  {87, 0x7A},  {88, 0x7B},  {96, 0x0D},  {97, 0x11},
        {98, 0x6F},  {99, 0x2C},  {100, 0x12}, {102, 0x24}, {103, 0x26}, {104, 0x21}, {105, 0x25},
        {106, 0x27}, {107, 0x23}, {108, 0x28}, {109, 0x22}, {110, 0x2D}, {111, 0x2E}, {113, 0xAD},
        {114, 0xAE}, {115, 0xAF}, {119, 0x13}, {125, 0x5B}, {126, 0x5C}, {127, 0x5D},
    };
    for (const auto& [code, vk] : Others) Codes[code] = vk;
    return Codes;
}();

// Set 1 scan codes of the keys whose Linux input code differs from it (the
// keys with an E0 prefix); below 89 the two agree.
constexpr std::pair<int, uint8_t> ExtendedScanCodes[] = {
    {96, 0x1C},  {97, 0x1D},  {98, 0x35},  {99, 0x37},  {100, 0x38}, {102, 0x47}, {103, 0x48},
    {104, 0x49}, {105, 0x4B}, {106, 0x4D}, {107, 0x4F}, {108, 0x50}, {109, 0x51}, {110, 0x52},
    {111, 0x53}, {119, 0x45}, {125, 0x5B}, {126, 0x5C}, {127, 0x5D},
};

}  // namespace

uint32_t VirtualKeyFromKeysym(xkb_keysym_t Sym) {
    if (Sym >= XKB_KEY_a && Sym <= XKB_KEY_z) return 'A' + (Sym - XKB_KEY_a);
    if (Sym >= XKB_KEY_A && Sym <= XKB_KEY_Z) return 'A' + (Sym - XKB_KEY_A);
    if (Sym >= XKB_KEY_0 && Sym <= XKB_KEY_9) return '0' + (Sym - XKB_KEY_0);
    if (Sym >= XKB_KEY_KP_0 && Sym <= XKB_KEY_KP_9) return 0x60 + (Sym - XKB_KEY_KP_0);
    if (Sym >= XKB_KEY_F1 && Sym <= XKB_KEY_F24) return 0x70 + (Sym - XKB_KEY_F1);
    for (const SymCode& Entry : SymCodes) {
        if (Entry.Sym == Sym) return Entry.Code;
    }
    return 0;
}

uint32_t VirtualKeyFromPosition(xkb_keycode_t Key) {
    if (Key < EvdevOffset || Key - EvdevOffset >= PositionCodes.size()) return 0;
    return PositionCodes[Key - EvdevOffset];
}

uint8_t ScanCodeFromKeycode(xkb_keycode_t Key) {
    if (Key < EvdevOffset) return 0;
    const xkb_keycode_t Code = Key - EvdevOffset;
    if (Code <= 88) return static_cast<uint8_t>(Code);
    for (const auto& [evdev, scan] : ExtendedScanCodes) {
        if (static_cast<xkb_keycode_t>(evdev) == Code) return scan;
    }
    return 0;
}

}  // namespace clackwise::hook
