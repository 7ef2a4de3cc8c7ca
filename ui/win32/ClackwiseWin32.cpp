// The program's entry on Windows: the hook library, then the main window; the
// library is freed after the window is gone. Exit code -1 when the library
// could not be loaded.
#include "capture/plonqkhlib.h"
#include "history/HistoryCommand.h"
#include "platform/DataFolder.h"
#include "platform/Guard.h"
#include "platform/ProgramLog.h"
#include "platform/WallClock.h"
#include "platform/win32/TextWin32.h"
#include "ui/win32/MainWindowWin32.h"
#include "ui/win32/UninstallWin32.h"

#include <commctrl.h>
#include <shellapi.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// A window program has no console of its own: what it says goes to standard
// error (where one was given it), to the console it was started from, if
// any, and otherwise, when it matters, to a message box.
void Say(const std::string& Text, bool Boxed, UINT Icon) {
    clackwise::LogLine(Text);
    if (AttachConsole(ATTACH_PARENT_PROCESS)) {
        if (FILE* Console = _wfopen(L"CONOUT$", L"w")) {
            clackwise::LogLineTo(Console, Text);
            std::fclose(Console);
        }
    } else if (Boxed) {
        MessageBoxW(nullptr, clackwise::win32::Widen(Text).c_str(), L"Clackwise", Icon | MB_OK);
    }
}

// The history's command-line options, as on Linux; failures also in a box.
int HistoryCommand(const std::vector<std::string>& Args) {
    using namespace clackwise;
    std::string Message;
    const int Code = history::RunHistoryCommand(Args, UserDataFolder(), history::ThisMachine(),
                                                WallClockMs() / 1000, Message);
    if (!Message.empty()) Say(Message, Code != 0, MB_ICONERROR);
    return Code;
}

bool IsAnswering(const std::string& Arg) {
    return Arg == "--help" || Arg == "-h" || Arg == "/?" || Arg == "--version";
}

// The installer's two commands (ui/win32/UninstallWin32.h): no window, no
// box; what went wrong goes to standard error and the installer's log.
int InstallerCommand(const std::string& Command) {
    std::string Message;
    int Code = clackwise::CloseRunningCopies(Message);
    if (Code == 0 && Command == "--uninstall")
        Code = clackwise::RemoveStartupShortcutToThisProgram(Message);
    if (!Message.empty()) Say(Message, false, MB_ICONERROR);
    return Code;
}

// The options, as on Linux (without Qt's): -1 to go on, else the exit code;
// 2 for an unknown option. --help and --version answer beside any other.
int CommandLine(const std::vector<std::string>& Args) {
    if (Args.empty()) return -1;
    std::string First = Args.front();
    for (const std::string& Arg : Args)
        if (IsAnswering(Arg)) {
            First = Arg;
            break;
        }
    if (!IsAnswering(First) && clackwise::history::IsHistoryCommand(Args))
        return HistoryCommand(Args);
    if (Args.size() == 1 && (First == "--close-running" || First == "--uninstall"))
        return InstallerCommand(First);
    if (First == "--status" || First == "--follow" || First.starts_with("--format=")) {
        Say("--status is Linux only: it reads Clackwise's interface on the session bus, and "
            "Windows has none (see docs/status-bar.md)",
            true, MB_ICONINFORMATION);
        return 2;
    }
    if (First == "--help" || First == "-h" || First == "/?") {
        Say("Usage: Clackwise.exe [--help] [--version]\n"
            "       Clackwise.exe --export-history=FILE.csv [--days|--minutes]\n"
            "       Clackwise.exe --fold-history=DAYS\n"
            "Shows how fast you type, in characters per minute. Settings are kept in\n"
            "Clackwise.ini in the folder it starts in.",
            true, MB_ICONINFORMATION);
        return 0;
    }
    if (First == "--version") {
        Say("Clackwise " CLACKWISE_VERSION, true, MB_ICONINFORMATION);
        return 0;
    }
    Say("unknown option '" + First + "' (see Clackwise.exe --help)", true, MB_ICONERROR);
    return 2;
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
        if (const int Answered = CommandLine(Args); Answered >= 0) return Answered;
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
