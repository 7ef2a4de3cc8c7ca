#include "tests/support/Trayer.h"

#include <xcb/xcb.h>

#include <QApplication>
#include <QSystemTrayIcon>
#include <cstdlib>

#include "tests/support/Wait.h"

namespace clackwise::test {

uint32_t SelectionOwner(const std::string& DisplayName, const std::string& Selection) {
    xcb_connection_t* C = xcb_connect(DisplayName.c_str(), nullptr);
    uint32_t Owner = 0;
    if (!xcb_connection_has_error(C)) {
        xcb_intern_atom_reply_t* Atom = xcb_intern_atom_reply(
            C, xcb_intern_atom(C, 0, static_cast<uint16_t>(Selection.size()), Selection.c_str()),
            nullptr);
        if (Atom) {
            xcb_get_selection_owner_reply_t* Reply =
                xcb_get_selection_owner_reply(C, xcb_get_selection_owner(C, Atom->atom), nullptr);
            if (Reply) Owner = Reply->owner;
            free(Reply);
        }
        free(Atom);
    }
    xcb_disconnect(C);
    return Owner;
}

std::string TTrayer::CurrentDisplay() {
    const char* Name = std::getenv("DISPLAY");
    return Name ? Name : "";
}

TTrayer::TTrayer(const std::string& DisplayName)
    : Child_({"trayer", "--edge", "top", "--align", "right", "--widthtype", "pixel", "--width",
              "120", "--height", "28", "--expand", "false", "--transparent", "false", "--tint",
              "0x404040", "--SetDockType", "false"},
             {.Env = {{"DISPLAY", DisplayName}, {"NO_AT_BRIDGE", "1"}}}) {
    Ready_ = Child_.Started() &&
             WaitUntil([&] { return SelectionOwner(DisplayName, "_NET_SYSTEM_TRAY_S0") != 0; });
}

TTrayer::~TTrayer() {
    Child_.Stop();
    // Qt learns that the tray is gone from an X event; let it arrive.
    if (qobject_cast<QApplication*>(QCoreApplication::instance()))
        WaitUntil([] { return !QSystemTrayIcon::isSystemTrayAvailable(); },
                  std::chrono::seconds(5));
}

}  // namespace clackwise::test
