// A modal MessageBoxW with no owner; the text also goes to standard error,
// where a test or a console sees it.
#include "platform/MessageBox.h"

#include <cstdio>
#include <utility>

#include "platform/win32/TextWin32.h"
#include "platform/win32/WindowsWin32.h"

namespace clackwise {

namespace {
TMessageBoxHandler& Handler() {
    static TMessageBoxHandler Installed;
    return Installed;
}
}  // namespace

void MessageBox(const std::string& Text, const std::string& Caption, TMessageBoxIcon Icon) {
    std::fprintf(stderr, "%s: %s\n", Caption.c_str(), Text.c_str());
    std::fflush(stderr);
    if (Handler()) {
        Handler()(Text, Caption, Icon);
        return;
    }
    UINT Style = MB_OK | MB_TASKMODAL | MB_SETFOREGROUND;
    switch (Icon) {
        case TMessageBoxIcon::Error:
            Style |= MB_ICONERROR;
            break;
        case TMessageBoxIcon::Warning:
            Style |= MB_ICONWARNING;
            break;
        case TMessageBoxIcon::Information:
            Style |= MB_ICONINFORMATION;
            break;
    }
    MessageBoxW(nullptr, win32::Widen(Text).c_str(), win32::Widen(Caption).c_str(), Style);
}

void SetMessageBoxHandler(TMessageBoxHandler NewHandler) {
    Handler() = std::move(NewHandler);
}

}  // namespace clackwise
