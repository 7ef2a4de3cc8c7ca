// Placeholder until the component lands.
#include "PlonqKbdNtfy.h"
namespace clackwise {
class TMessageWindow {};
TPlonqKeyboardNotify::TPlonqKeyboardNotify(QObject* Owner) : QObject(Owner) {}
TPlonqKeyboardNotify::~TPlonqKeyboardNotify() = default;
bool TPlonqKeyboardNotify::GetEnabled() const { return false; }
void TPlonqKeyboardNotify::SetEnabled(bool Value) {
    if (Value) throw EKbdNotifyError("Could not install keyboard hook");
}
uint32_t TPlonqKeyboardNotify::WindowHandle() const { return 0; }
void TPlonqKeyboardNotify::DoKeyboardMessage(int32_t, int32_t, bool&) {}
void TPlonqKeyboardNotify::Change() {}
}  // namespace clackwise
