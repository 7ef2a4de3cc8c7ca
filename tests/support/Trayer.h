// An XEmbed system tray for tests: trayer at the top right corner of a
// display, ready once it owns the tray selection.
#pragma once

#include <cstdint>
#include <string>

#include "tests/support/Child.h"

namespace clackwise::test {

// The window that owns an X selection such as "_NET_SYSTEM_TRAY_S0" on
// DisplayName; 0 when none (or when the display cannot be reached).
uint32_t SelectionOwner(const std::string& DisplayName, const std::string& Selection);

// trayer on DisplayName (by default the one in DISPLAY). On destruction it is
// ended; a QApplication in this process is given time to learn that the tray
// is gone.
class TTrayer {
  public:
    explicit TTrayer(const std::string& DisplayName = CurrentDisplay());
    ~TTrayer();
    // trayer owns the tray selection (waited for up to 10 s).
    bool Ready() const { return Ready_; }

    static std::string CurrentDisplay();

  private:
    TChild Child_;
    bool Ready_ = false;
};

}  // namespace clackwise::test
