// A small Windows program that the end-to-end tests run beside Clackwise under
// Wine: it types through SendInput as a second program would, and reads or
// closes the main window from outside, as any other program can.
//   probe window        the window's outer and client rectangles, and whether it is visible
//   probe labels        the six rate labels (A01 A10 A60 M01 M10 M60)
//   probe type N        N key presses and releases of "A", 20 ms apart
//   probe erase N       N of Backspace and Delete in turn, 20 ms apart
//   probe close         asks the main window to close
//   probe tip           the text of the tooltip on the screen, lines joined by "|"
//   probe resize W H    gives the window an outer size of W x H
//   probe controls      left, top, width, height of the graph panel, the group
//                       box, "Minimieren", "Reset" and "Schliessen" in the client area
//   probe zoom          the text of the zoom field
//   probe endsession    logs off as Windows asks: WM_QUERYENDSESSION, then WM_ENDSESSION
//   probe focus         the id of the main window's control that has the keyboard focus
//   probe messagebox    the text of a message box on the screen captioned "Clackwise"
//   probe menukey C     types C into the open tray menu (an item's underlined letter)
//   probe menuitem N    chooses the open tray menu's Nth item (from 1, separators
//                       not counted) with the arrow keys and Enter, as a user can
//   probe extents       per control: id, the width and height its text needs in the
//                       window's font, and the width and height it has for it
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

BOOL CALLBACK FindMessageBox(HWND Window, LPARAM Found) {
    wchar_t Class[64] = {}, Caption[64] = {};
    GetClassNameW(Window, Class, 64);
    GetWindowTextW(Window, Caption, 64);
    if (IsWindowVisible(Window) && std::wcscmp(Class, L"#32770") == 0 &&
        std::wcscmp(Caption, L"Clackwise") == 0) {
        *reinterpret_cast<HWND*>(Found) = Window;
        return FALSE;
    }
    return TRUE;
}

int PrintMessageBox() {
    HWND Box = nullptr;
    EnumWindows(&FindMessageBox, reinterpret_cast<LPARAM>(&Box));
    if (Box == nullptr) return 1;
    wchar_t Text[512] = {};
    GetDlgItemTextW(Box, 0xFFFF, Text, 512);  // the box's static text
    std::printf("%ls\n", Text);
    return 0;
}

// The window's font as the program asks for it: Tahoma 8 point at the
// window's DPI, or what the system gives for it.
HFONT WindowFont(int Dpi) {
    return CreateFontW(-MulDiv(8, Dpi, 72), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, ANSI_CHARSET,
                       OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                       DEFAULT_PITCH | FF_SWISS, L"Tahoma");
}

int TextWidth(HDC Dc, const wchar_t* Text) {
    SIZE Extent{};
    GetTextExtentPoint32W(Dc, Text, static_cast<int>(std::wcslen(Text)), &Extent);
    return Extent.cx;
}

// How far Text reaches when drawn from the left edge: to its last lit pixel.
int PaintedWidth(HDC Dc, const wchar_t* Text) {
    TEXTMETRICW Metrics{};
    GetTextMetricsW(Dc, &Metrics);
    const int Width = TextWidth(Dc, Text) + Metrics.tmMaxCharWidth, Height = Metrics.tmHeight;
    HDC Memory = CreateCompatibleDC(Dc);
    HBITMAP Bitmap = CreateCompatibleBitmap(Dc, Width, Height);
    HGDIOBJ OldBitmap = SelectObject(Memory, Bitmap);
    HGDIOBJ OldFont = SelectObject(Memory, GetCurrentObject(Dc, OBJ_FONT));
    PatBlt(Memory, 0, 0, Width, Height, WHITENESS);
    SetBkMode(Memory, TRANSPARENT);
    TextOutW(Memory, 0, 0, Text, static_cast<int>(std::wcslen(Text)));
    int Reach = 0;
    for (int X = 0; X < Width; ++X)
        for (int Y = 0; Y < Height; ++Y)
            if ((GetPixel(Memory, X, Y) & 0xFFFFFF) != 0xFFFFFF) Reach = X + 1;
    SelectObject(Memory, OldFont);
    SelectObject(Memory, OldBitmap);
    DeleteObject(Bitmap);
    DeleteDC(Memory);
    return Reach;
}

// What each control's text needs and what it has, by the controls' own
// rules: text placed from the left is cut where it is drawn, text placed
// from the right or the centre where it advances; a check box's text starts
// after its box and a gap, a group box's caption has indents, a button its
// edges, an edit field its margins, borders and caret.
struct TExtentRow {
    HWND Main;
    HDC Dc;
    int Dpi;
};

BOOL CALLBACK PrintExtent(HWND Control, LPARAM Param) {
    const auto& Row = *reinterpret_cast<TExtentRow*>(Param);
    if (GetParent(Control) != Row.Main || !IsWindowVisible(Control)) return TRUE;
    wchar_t Class[64] = {}, Text[256] = {};
    GetClassNameW(Control, Class, 64);
    // Asked for: another process's edit field tells its text only so.
    SendMessageW(Control, WM_GETTEXT, 256, reinterpret_cast<LPARAM>(Text));
    if (Text[0] == L'\0') return TRUE;
    RECT Outer{}, Client{};
    GetWindowRect(Control, &Outer);
    GetClientRect(Control, &Client);
    TEXTMETRICW Metrics{};
    GetTextMetricsW(Row.Dc, &Metrics);
    const auto S = [&](int V) { return MulDiv(V, Row.Dpi, 96); };
    const LONG_PTR Style = GetWindowLongPtrW(Control, GWL_STYLE);
    long Width = 0, Height = Metrics.tmHeight;
    if (_wcsicmp(Class, L"Button") == 0) {
        switch (Style & BS_TYPEMASK) {
            case BS_AUTOCHECKBOX:
            case BS_CHECKBOX:
                Width = S(17) + PaintedWidth(Row.Dc, Text);
                break;
            case BS_GROUPBOX:
                Width = 2 * S(8) + PaintedWidth(Row.Dc, Text);
                Height = 0;
                break;
            default:
                Width = 2 * S(4) + TextWidth(Row.Dc, Text);
                Height += 2 * S(4);
                break;
        }
    } else if (_wcsicmp(Class, L"Edit") == 0) {
        const DWORD Margins = static_cast<DWORD>(SendMessageW(Control, EM_GETMARGINS, 0, 0));
        Width = TextWidth(Row.Dc, Text) + LOWORD(Margins) + HIWORD(Margins) + 1 +
                (Outer.right - Outer.left - Client.right);
        Height += Outer.bottom - Outer.top - Client.bottom;
    } else if ((Style & SS_TYPEMASK) == SS_RIGHT || (Style & SS_TYPEMASK) == SS_CENTER) {
        Width = TextWidth(Row.Dc, Text);
    } else {
        Width = PaintedWidth(Row.Dc, Text);
    }
    std::printf("%d %ld %ld %ld %ld\n", GetDlgCtrlID(Control), Width, Height,
                Outer.right - Outer.left, Outer.bottom - Outer.top);
    return TRUE;
}

BOOL CALLBACK FindOpenMenu(HWND Window, LPARAM Found) {
    wchar_t Class[64] = {};
    GetClassNameW(Window, Class, 64);
    if (IsWindowVisible(Window) && std::wcscmp(Class, L"#32768") == 0) {
        *reinterpret_cast<HWND*>(Found) = Window;
        return FALSE;
    }
    return TRUE;
}

// Types Key into the open menu, as a user choosing an item by its
// underlined letter does (the menu reads the keys of its owner's thread).
int TypeIntoMenu(wchar_t Key) {
    HWND Open = nullptr;
    EnumWindows(&FindOpenMenu, reinterpret_cast<LPARAM>(&Open));
    if (Open == nullptr) return 1;
    PostMessageW(Open, WM_CHAR, Key, 1);
    return 0;
}

// Goes down to the Nth item of the open menu and chooses it, as a user does
// with the keyboard where an item has no underlined letter.
int ChooseMenuItem(int N) {
    HWND Open = nullptr;
    EnumWindows(&FindOpenMenu, reinterpret_cast<LPARAM>(&Open));
    if (Open == nullptr || N < 1) return 1;
    for (int i = 0; i < N; ++i) {
        PostMessageW(Open, WM_KEYDOWN, VK_DOWN, 1);
        PostMessageW(Open, WM_KEYUP, VK_DOWN, 0xC0000001);
    }
    PostMessageW(Open, WM_KEYDOWN, VK_RETURN, 1);
    PostMessageW(Open, WM_KEYUP, VK_RETURN, 0xC0000001);
    return 0;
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

// The name the runtime calls for a wide-character program.
int wmain(int argc, wchar_t** argv) {  // NOLINT(readability-identifier-naming)
    // Rectangles and fonts in the screen's own pixels, as the program sees them.
    SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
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
    if (Command == L"erase") {
        const int Count = argc > 2 ? _wtoi(argv[2]) : 1;
        for (int I = 0; I < Count; ++I) {
            const WORD Erase = I % 2 == 0 ? VK_BACK : VK_DELETE;
            const WORD Scan = I % 2 == 0 ? 0x0E : 0x53;
            const DWORD Extended = I % 2 == 0 ? 0 : KEYEVENTF_EXTENDEDKEY;
            Key(Erase, Scan, Extended);
            Key(Erase, Scan, Extended | KEYEVENTF_KEYUP);
            Sleep(20);
        }
        return 0;
    }
    if (Command == L"tip") return PrintTooltip();
    if (Command == L"messagebox") return PrintMessageBox();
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
    } else if (Command == L"menukey" && argc > 2) {
        return TypeIntoMenu(argv[2][0]);
    } else if (Command == L"menuitem" && argc > 2) {
        return ChooseMenuItem(_wtoi(argv[2]));
    } else if (Command == L"focus") {
        GUITHREADINFO Info{};
        Info.cbSize = sizeof Info;
        GetGUIThreadInfo(GetWindowThreadProcessId(Window, nullptr), &Info);
        std::printf("%d\n", Info.hwndFocus != nullptr ? GetDlgCtrlID(Info.hwndFocus) : 0);
    } else if (Command == L"extents") {
        // The screen's DPI (Wine gives another process's window this
        // process's DPI).
        HDC Dc = GetDC(nullptr);
        const int Dpi = GetDeviceCaps(Dc, LOGPIXELSY);
        HFONT Font = WindowFont(Dpi);
        HGDIOBJ Old = SelectObject(Dc, Font);
        TExtentRow Row{Window, Dc, Dpi};
        EnumChildWindows(Window, &PrintExtent, reinterpret_cast<LPARAM>(&Row));
        SelectObject(Dc, Old);
        DeleteObject(Font);
        ReleaseDC(nullptr, Dc);
    } else if (Command == L"texts") {
        EnumChildWindows(Window, &PrintControlText, 0);
    } else if (Command == L"close") {
        PostMessageW(Window, WM_CLOSE, 0, 0);
    } else {
        std::fputs(
            "usage: probe window|labels|type N|erase N|close|tip|resize W H|controls|zoom|"
            "endsession|focus|messagebox|menukey C|menuitem N|extents|texts|shortcut LNK|"
            "folder NAME\n",
            stderr);
        return 2;
    }
    return 0;
}
