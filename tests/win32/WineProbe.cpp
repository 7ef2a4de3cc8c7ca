// A small Windows program that the end-to-end tests run beside Clackwise under
// Wine: it types through SendInput as a second program would, and reads or
// closes the main window from outside, as any other program can.
//   probe window        the window's outer and client rectangles, and whether it is visible
//   probe labels        the six rate labels (A01 A10 A60 M01 M10 M60)
//   probe type N        N key presses and releases of "A", 20 ms apart
//   probe close         asks the main window to close
//   probe tip           the text of the tooltip on the screen, lines joined by "|"
//   probe resize W H    gives the window an outer size of W x H
//   probe controls      left, top, width, height of the graph panel, the group
//                       box, "Minimieren", "Reset" and "Schliessen" in the client area
//   probe zoom          the text of the zoom field
//   probe endsession    logs off as Windows asks: WM_QUERYENDSESSION, then WM_ENDSESSION
//   probe texts         "id text" of every control of the main window, a line each
//   probe shortcut LNK  the shortcut's target, then its "Start in" folder, a line each
//   probe folder NAME   the path of the known folder documents, programs (the Start
//                       menu's) or startup
// Exit code 0, or 1 when there is no main window (or shortcut, or folder).
#include <windows.h>

#include <commctrl.h>
#include <knownfolders.h>
#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <cstdio>
#include <cwchar>
#include <string>

namespace {

HWND MainWindow() {
    return FindWindowW(L"ClackwiseMainForm", L"Clackwise");
}

void Key(WORD VirtualKey, WORD ScanCode, DWORD Flags) {
    INPUT Input{};
    Input.type = INPUT_KEYBOARD;
    Input.ki.wVk = VirtualKey;
    Input.ki.wScan = ScanCode;
    Input.ki.dwFlags = Flags;
    SendInput(1, &Input, sizeof Input);
}

BOOL CALLBACK FindShownTooltip(HWND Window, LPARAM Found) {
    wchar_t Class[64] = {};
    GetClassNameW(Window, Class, 64);
    if (IsWindowVisible(Window) && std::wcscmp(Class, TOOLTIPS_CLASSW) == 0) {
        *reinterpret_cast<HWND*>(Found) = Window;
        return FALSE;
    }
    return TRUE;
}

// The tooltip belongs to the desktop shell's process: its tool record and text
// buffer have to live there.
int PrintTooltip() {
    HWND Tip = nullptr;
    EnumWindows(&FindShownTooltip, reinterpret_cast<LPARAM>(&Tip));
    if (Tip == nullptr) return 1;
    DWORD Pid = 0;
    GetWindowThreadProcessId(Tip, &Pid);
    HANDLE Process =
        OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, Pid);
    if (Process == nullptr) return 1;
    constexpr SIZE_T TextChars = 256;
    auto* Remote = static_cast<char*>(
        VirtualAllocEx(Process, nullptr, sizeof(TTTOOLINFOW) + TextChars * sizeof(wchar_t),
                       MEM_COMMIT, PAGE_READWRITE));
    TTTOOLINFOW Info{};
    Info.cbSize = sizeof Info;
    Info.lpszText = reinterpret_cast<wchar_t*>(Remote + sizeof Info);
    wchar_t Text[TextChars] = {};
    int Result = 1;
    if (Remote != nullptr && WriteProcessMemory(Process, Remote, &Info, sizeof Info, nullptr) &&
        SendMessageW(Tip, TTM_GETCURRENTTOOLW, 0, reinterpret_cast<LPARAM>(Remote)) &&
        ReadProcessMemory(Process, Info.lpszText, Text, sizeof Text - sizeof(wchar_t), nullptr)) {
        for (wchar_t* C = Text; *C != L'\0'; ++C)
            if (*C == L'\r' || *C == L'\n') *C = L'|';
        std::printf("%ls\n", Text);
        Result = 0;
    }
    if (Remote != nullptr) VirtualFreeEx(Process, Remote, 0, MEM_RELEASE);
    CloseHandle(Process);
    return Result;
}

BOOL CALLBACK PrintControlText(HWND Control, LPARAM) {
    wchar_t Text[256] = {};
    GetWindowTextW(Control, Text, 256);
    char Utf8[1024] = {};
    WideCharToMultiByte(CP_UTF8, 0, Text, -1, Utf8, sizeof Utf8, nullptr, nullptr);
    std::printf("%d %s\n", GetDlgCtrlID(Control), Utf8);
    return TRUE;
}

int PrintShortcut(const wchar_t* Path) {
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    IShellLinkW* Link = nullptr;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                reinterpret_cast<void**>(&Link))))
        return 1;
    IPersistFile* File = nullptr;
    int Result = 1;
    wchar_t Target[MAX_PATH] = {};
    wchar_t Folder[MAX_PATH] = {};
    if (SUCCEEDED(Link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&File))) &&
        SUCCEEDED(File->Load(Path, STGM_READ)) &&
        SUCCEEDED(Link->GetPath(Target, MAX_PATH, nullptr, 0)) &&
        SUCCEEDED(Link->GetWorkingDirectory(Folder, MAX_PATH))) {
        std::printf("%ls\n%ls\n", Target, Folder);
        Result = 0;
    }
    if (File != nullptr) File->Release();
    Link->Release();
    return Result;
}

int PrintFolder(const std::wstring& Name) {
    const KNOWNFOLDERID* Id = Name == L"documents"  ? &FOLDERID_Documents
                              : Name == L"programs" ? &FOLDERID_Programs
                              : Name == L"startup"  ? &FOLDERID_Startup
                                                    : nullptr;
    wchar_t* Path = nullptr;
    if (Id == nullptr || FAILED(SHGetKnownFolderPath(*Id, 0, nullptr, &Path))) return 1;
    std::printf("%ls\n", Path);
    CoTaskMemFree(Path);
    return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    const std::wstring Command = argc > 1 ? argv[1] : L"";
    if (Command == L"shortcut" && argc > 2) return PrintShortcut(argv[2]);
    if (Command == L"folder" && argc > 2) return PrintFolder(argv[2]);
    if (Command == L"type") {
        const int Count = argc > 2 ? _wtoi(argv[2]) : 1;
        for (int I = 0; I < Count; ++I) {
            Key('A', 0x1E, 0);
            Key('A', 0x1E, KEYEVENTF_KEYUP);
            Sleep(20);
        }
        return 0;
    }
    if (Command == L"tip") return PrintTooltip();
    HWND Window = MainWindow();
    if (Window == nullptr) {
        std::fputs("no main window\n", stderr);
        return 1;
    }
    if (Command == L"window") {
        RECT Outer, Client;
        GetWindowRect(Window, &Outer);
        GetClientRect(Window, &Client);
        std::printf("%ld %ld %ld %ld %ld %ld %d\n", Outer.left, Outer.top, Outer.right - Outer.left,
                    Outer.bottom - Outer.top, Client.right, Client.bottom,
                    IsWindowVisible(Window) ? 1 : 0);
    } else if (Command == L"labels") {
        for (int Id = 111; Id <= 116; ++Id) {
            char Text[32] = {};
            GetDlgItemTextA(Window, Id, Text, sizeof Text);
            std::printf(Id < 116 ? "%s " : "%s\n", Text);
        }
    } else if (Command == L"resize" && argc > 3) {
        SetWindowPos(Window, nullptr, 0, 0, _wtoi(argv[2]), _wtoi(argv[3]),
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    } else if (Command == L"controls") {
        for (int Id : {110, 109, 106, 107, 108}) {
            RECT Place{};
            GetWindowRect(GetDlgItem(Window, Id), &Place);
            MapWindowPoints(nullptr, Window, reinterpret_cast<POINT*>(&Place), 2);
            std::printf("%ld %ld %ld %ld ", Place.left, Place.top, Place.right - Place.left,
                        Place.bottom - Place.top);
        }
        std::printf("\n");
    } else if (Command == L"endsession") {
        const LRESULT May = SendMessageW(Window, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF);
        std::printf("%d\n", May ? 1 : 0);
        if (May) SendMessageW(Window, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF);
    } else if (Command == L"zoom") {
        char Text[32] = {};
        GetDlgItemTextA(Window, 105, Text, sizeof Text);
        std::printf("%s\n", Text);
    } else if (Command == L"texts") {
        EnumChildWindows(Window, &PrintControlText, 0);
    } else if (Command == L"close") {
        PostMessageW(Window, WM_CLOSE, 0, 0);
    } else {
        std::fputs(
            "usage: probe window|labels|type N|close|tip|resize W "
            "H|controls|zoom|endsession|texts|shortcut LNK|folder NAME\n",
            stderr);
        return 2;
    }
    return 0;
}
