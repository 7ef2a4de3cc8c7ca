// The tray tooltip: "Clackwise", CR, "Mom: a / b / c", CR, "Max: d / e / f",
// cut to the 63 characters the tip field holds.
#pragma once

#include <cstdint>

namespace clackwise {

inline constexpr const char* TrayTipTitle = "Clackwise";

// Fills the 64-character field (always NUL-terminated).
void BuildTrayTip(char (&Tip)[64], int32_t Rate01, int32_t Rate10, int32_t Rate60, int32_t Max01,
                  int32_t Max10, int32_t Max60);

// The title alone, padded with NUL characters.
void InitTrayTip(char (&Tip)[64]);

}  // namespace clackwise
