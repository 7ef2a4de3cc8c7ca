// The program's entry on Windows: the hook library, then the main window; the
// library is freed after the window is gone. Exit code -1 when the library
// could not be loaded.
#include "capture/plonqkhlib.h"
#include "platform/Guard.h"
#include "ui/win32/MainWindowWin32.h"

#include <commctrl.h>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    using namespace clackwise;

    // Every library this process loads, the system's too, comes from the
    // system folder or (for ours) the program's folder: never the current
    // directory or PATH.
    SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32);
    SetSearchPathMode(BASE_SEARCH_PATH_ENABLE_SAFE_SEARCHMODE | BASE_SEARCH_PATH_PERMANENT);

    INITCOMMONCONTROLSEX Controls{sizeof Controls, ICC_STANDARD_CLASSES | ICC_UPDOWN_CLASS};
    InitCommonControlsEx(&Controls);

    plonqkhlib::LoadHookLibrary();
    try {
        TMainWindow MainForm;
        MainForm.Run();
    } catch (...) {
        HandleException();
    }
    plonqkhlib::FreeHookLibrary();
    return plonqkhlib::HookLibraryLoadFailed() ? -1 : 0;
}
