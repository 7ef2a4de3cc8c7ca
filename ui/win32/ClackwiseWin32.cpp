// The program's entry on Windows: the hook library, then the main window; the
// library is freed after the window is gone. Exit code -1 when the library
// could not be loaded.
#include "capture/plonqkhlib.h"
#include "history/HistoryCommand.h"
#include "platform/DataFolder.h"
#include "platform/Guard.h"
#include "platform/WallClock.h"
#include "platform/win32/Text.h"
#include "ui/win32/MainWindowWin32.h"

#include <commctrl.h>
#include <shellapi.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// The history's command-line options, as on Linux. A window program has no
// console of its own: what it says goes to the console it was started from,
// if any, and failures also to a message box.
int HistoryCommand(const std::vector<std::string>& Args) {
    using namespace clackwise;
    std::string Message;
    const int Code = history::RunHistoryCommand(Args, UserDataFolder(), MachineName(),
                                                WallClockMs() / 1000, Message);
    if (Message.empty()) return Code;
    if (AttachConsole(ATTACH_PARENT_PROCESS)) {
        if (FILE* Err = _wfopen(L"CONOUT$", L"w")) {
            std::fprintf(Err, "clackwise: %s\n", Message.c_str());
            std::fclose(Err);
        }
    } else if (Code != 0) {
        MessageBoxW(nullptr, win32::Widen(Message).c_str(), L"Clackwise", MB_ICONERROR | MB_OK);
    }
    return Code;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    using namespace clackwise;

    // Every library this process loads, the system's too, comes from the
    // system folder or (for ours) the program's folder: never the current
    // directory or PATH.
    SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32);
    SetSearchPathMode(BASE_SEARCH_PATH_ENABLE_SAFE_SEARCHMODE | BASE_SEARCH_PATH_PERMANENT);

    int ArgCount = 0;
    if (LPWSTR* Argv = CommandLineToArgvW(GetCommandLineW(), &ArgCount)) {
        std::vector<std::string> Args;
        for (int i = 1; i < ArgCount; ++i) Args.push_back(win32::Narrow(Argv[i]));
        LocalFree(Argv);
        if (history::IsHistoryCommand(Args)) return HistoryCommand(Args);
    }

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
