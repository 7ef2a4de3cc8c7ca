// Placeholder until the tray tooltip lands.
#include "TrayTip.h"
#include <cstring>
namespace clackwise {
void InitTrayTip(char (&Tip)[64]) { std::memset(Tip, 0, sizeof Tip); std::strcpy(Tip, TrayTipTitle); }
void BuildTrayTip(char (&Tip)[64], int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) { InitTrayTip(Tip); }
}  // namespace clackwise
