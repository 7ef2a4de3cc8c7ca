#include "ui/win32/MainWindowWin32.h"

#include <commctrl.h>
#include <shellapi.h>

#include <algorithm>
#include <charconv>
#include <stdexcept>

#include "platform/Guard.h"

namespace clackwise {

namespace {

constexpr wchar_t MainClass[] = L"ClackwiseMainForm";
constexpr wchar_t BoxClass[] = L"ClackwisePaintBox";
constexpr UINT_PTR UpdateTimerId = 1;
constexpr UINT_PTR GroupSubclassId = 1;

// Control and menu identifiers; 1 and 2 are what Enter and Escape send.
enum : int {
    IdC01 = 101,
    IdC10,
    IdC60,
    IdCIgnoreModifiers,
    IdCZoom,
    IdBMinimize,
    IdBReset,
    IdBClose,
    IdGAverages,
    IdPBox,
    IdA01 = 111,  // then A10, A60, M01, M10, M60: what tools read the rates by
    IdMShowWindow = 201,
    IdMReset,
    IdMQuit,
    IdMAutostart,
};

constexpr DWORD MainStyle =
    WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_CLIPCHILDREN;
constexpr DWORD MainExStyle = 0;
constexpr int GroupLeft = 4;
constexpr int GroupTop = 136;
constexpr int ZoomMin = 1;
constexpr int ZoomMax = 10;
// The smallest outer size of the window, at 96 DPI.
constexpr int MinWindowWidth = 349;
constexpr int MinWindowHeight = 127;

std::wstring Widen(const std::string& Text, UINT CodePage = CP_UTF8) {
    if (Text.empty()) return {};
    const int Length =
        MultiByteToWideChar(CodePage, 0, Text.data(), static_cast<int>(Text.size()), nullptr, 0);
    std::wstring Wide(static_cast<std::size_t>(std::max(Length, 0)), L'\0');
    MultiByteToWideChar(CodePage, 0, Text.data(), static_cast<int>(Text.size()), Wide.data(),
                        Length);
    return Wide;
}

RECT Design(int Left, int Top, int Width, int Height) {
    return RECT{Left, Top, Left + Width, Top + Height};
}

// Inside the group box, designed relative to it.
RECT InGroup(int Left, int Top, int Width, int Height) {
    return Design(GroupLeft + Left, GroupTop + Top, Width, Height);
}

HBRUSH FaceBrush() {
    return GetSysColorBrush(COLOR_BTNFACE);
}

// The group box fills its inside with the button face (the main window clips
// its children) and draws the three bevels inside it: lowered lines, a shadow
// line and a highlight line beside it, along the top edge (Bevel1) or the left
// edge (Bevel2, Bevel3) of their designed rectangles.
LRESULT CALLBACK GroupProc(HWND Window, UINT Msg, WPARAM wParam, LPARAM lParam, UINT_PTR,
                           DWORD_PTR) {
    if (Msg == WM_ERASEBKGND) {
        RECT Client;
        GetClientRect(Window, &Client);
        FillRect(reinterpret_cast<HDC>(wParam), &Client, FaceBrush());
        return 1;
    }
    if (Msg != WM_PAINT) return DefSubclassProc(Window, Msg, wParam, lParam);
    const LRESULT Result = DefSubclassProc(Window, Msg, wParam, lParam);
    const int Dpi = static_cast<int>(GetDpiForWindow(Window));
    const auto S = [Dpi](int V) { return MulDiv(V, Dpi, 96); };
    HDC Dc = GetDC(Window);
    const HBRUSH Shadow = GetSysColorBrush(COLOR_BTNSHADOW);
    const HBRUSH Light = GetSysColorBrush(COLOR_BTNHIGHLIGHT);
    const auto Fill = [Dc](int Left, int Top, int Right, int Bottom, HBRUSH Brush) {
        const RECT Area{Left, Top, Right, Bottom};
        FillRect(Dc, &Area, Brush);
    };
    Fill(S(24), S(36), S(24 + 153), S(36) + 1, Shadow);
    Fill(S(24), S(36) + 1, S(24 + 153), S(36) + 2, Light);
    for (int X : {96, 136}) {
        Fill(S(X), S(20), S(X) + 1, S(20 + 65), Shadow);
        Fill(S(X) + 1, S(20), S(X) + 2, S(20 + 65), Light);
    }
    ReleaseDC(Window, Dc);
    return Result;
}

}  // namespace

TWin32MainWindow::TWin32MainWindow() {
    const HINSTANCE Instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW Class{};
    Class.cbSize = sizeof Class;
    Class.lpfnWndProc = &MainProc;
    Class.hInstance = Instance;
    Class.hIcon = LoadIconW(Instance, L"MAINICON");
    Class.hIconSm = static_cast<HICON>(LoadImageW(Instance, L"MAINICON", IMAGE_ICON,
                                                  GetSystemMetrics(SM_CXSMICON),
                                                  GetSystemMetrics(SM_CYSMICON), 0));
    Class.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    Class.hbrBackground = FaceBrush();
    Class.lpszClassName = MainClass;
    RegisterClassExW(&Class);

    WNDCLASSEXW Box{};
    Box.cbSize = sizeof Box;
    Box.style = CS_HREDRAW | CS_VREDRAW;
    Box.lpfnWndProc = &BoxProc;
    Box.hInstance = Instance;
    Box.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    Box.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    Box.lpszClassName = BoxClass;
    RegisterClassExW(&Box);

    TaskbarCreated_ = RegisterWindowMessageW(L"TaskbarCreated");

    // Created at the design size for the system's DPI; fitted to the window's
    // own DPI once it exists.
    Dpi_ = GetDpiForSystem();
    RECT Outer{0, 0, Scale(TMainForm::DesignClientWidth), Scale(TMainForm::DesignClientHeight)};
    AdjustWindowRectExForDpi(&Outer, MainStyle, FALSE, MainExStyle, Dpi_);
    Window_ = CreateWindowExW(MainExStyle, MainClass, L"Clackwise", MainStyle,
                              TMainForm::DesignLeft, TMainForm::DesignTop, Outer.right - Outer.left,
                              Outer.bottom - Outer.top, nullptr, nullptr, Instance, this);
    if (Window_ == nullptr) throw std::runtime_error("Cannot create the main window");
    Dpi_ = GetDpiForWindow(Window_);
    Outer = RECT{0, 0, Scale(TMainForm::DesignClientWidth), Scale(TMainForm::DesignClientHeight)};
    AdjustWindowRectExForDpi(&Outer, MainStyle, FALSE, MainExStyle, Dpi_);
    SetWindowPos(Window_, nullptr, 0, 0, Outer.right - Outer.left, Outer.bottom - Outer.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);

    CreateControls();
    CreateMenu();
    ApplyFont();
    Layout();
}

TWin32MainWindow::~TWin32MainWindow() {
    Shutdown();
    if (IconPopup_ != nullptr) DestroyMenu(IconPopup_);
    if (Font_ != nullptr) DeleteObject(Font_);
}

int TWin32MainWindow::Scale(int Value) const {
    return MulDiv(Value, static_cast<int>(Dpi_), 96);
}

HWND TWin32MainWindow::Add(const wchar_t* Class, const wchar_t* Text, DWORD Style, DWORD ExStyle,
                           RECT Place, int Id, bool Right, bool Bottom, bool StretchX,
                           bool StretchY) {
    HWND Control = CreateWindowExW(ExStyle, Class, Text, WS_CHILD | WS_VISIBLE | Style, 0, 0, 0, 0,
                                   Window_, reinterpret_cast<HMENU>(static_cast<INT_PTR>(Id)),
                                   GetModuleHandleW(nullptr), nullptr);
    if (Control == nullptr) throw std::runtime_error("Cannot create the window's controls");
    Anchored_.push_back({Control, Place, Right, Bottom, StretchX, StretchY});
    return Control;
}

void TWin32MainWindow::CreateControls() {
    // Created in the keyboard's tab order (Windows tabs in creation order).
    constexpr DWORD Check = WS_TABSTOP | BS_AUTOCHECKBOX;
    constexpr DWORD Button = WS_TABSTOP | BS_PUSHBUTTON;
    constexpr DWORD Right = SS_RIGHT | SS_NOPREFIX;
    constexpr DWORD Left = SS_LEFT | SS_NOPREFIX;
    Checks_[3] = Add(WC_BUTTONW, L"Shift, Alt, Strg ignorieren", Check, 0,
                     Design(196, 136, 145, 17), IdCIgnoreModifiers, false, true, false, false);
    HWND Group =
        Add(WC_BUTTONW, L"Gleitender Durchschnitt (chars/min)", BS_GROUPBOX | WS_CLIPSIBLINGS, 0,
            Design(GroupLeft, GroupTop, 185, 93), IdGAverages, false, true, false, false);
    Checks_[0] = Add(WC_BUTTONW, L"1 sec", Check | WS_GROUP, 0, InGroup(8, 39, 57, 17), IdC01,
                     false, true, false, false);
    Checks_[1] = Add(WC_BUTTONW, L"10 sec", Check, 0, InGroup(8, 55, 57, 17), IdC10, false, true,
                     false, false);
    Checks_[2] = Add(WC_BUTTONW, L"1 min", Check, 0, InGroup(8, 71, 57, 17), IdC60, false, true,
                     false, false);
    Add(WC_BUTTONW, L"Reset", Button | WS_GROUP, 0, Design(196, 204, 67, 25), IdBReset, false, true,
        false, false);
    PBox_ = Add(BoxClass, L"", WS_TABSTOP | WS_GROUP, WS_EX_CLIENTEDGE, Design(4, 4, 333, 125),
                IdPBox, false, false, true, true);
    CZoom_ = Add(WC_EDITW, L"2", WS_TABSTOP | WS_GROUP | ES_AUTOHSCROLL, WS_EX_CLIENTEDGE,
                 Design(228, 174, 20, 22), IdCZoom, false, true, false, false);
    ZoomArrows_ = Add(UPDOWN_CLASSW, L"", UDS_ARROWKEYS | UDS_SETBUDDYINT | UDS_NOTHOUSANDS, 0,
                      Design(247, 174, 16, 22), 0, false, true, false, false);
    Add(WC_BUTTONW, L"Minimieren", Button, 0, Design(270, 172, 67, 25), IdBMinimize, true, true,
        false, false);
    Add(WC_BUTTONW, L"Schließen", Button, 0, Design(270, 204, 67, 25), IdBClose, true, true, false,
        false);

    Add(WC_STATICW, L"Intervall", Left, 0, InGroup(26, 20, 40, 13), 0, false, true, false, false);
    Add(WC_STATICW, L"Mom", Right, 0, InGroup(104, 20, 25, 13), 0, false, true, false, false);
    Add(WC_STATICW, L"Max", Right, 0, InGroup(144, 20, 25, 13), 0, false, true, false, false);
    const int Rows[3] = {40, 56, 72};
    for (int I = 0; I < 3; ++I) {
        Labels_[I] = Add(WC_STATICW, L"0", Right, 0, InGroup(104, Rows[I], 25, 13), IdA01 + I,
                         false, true, false, false);
        Labels_[3 + I] = Add(WC_STATICW, L"0", Right, 0, InGroup(144, Rows[I], 25, 13),
                             IdA01 + 3 + I, false, true, false, false);
    }
    Add(WC_STATICW, L"Zoom", Left, 0, Design(198, 177, 26, 13), 0, false, true, false, false);

    SendMessageW(Checks_[1], BM_SETCHECK, BST_CHECKED, 0);
    SendMessageW(Checks_[2], BM_SETCHECK, BST_CHECKED, 0);
    SendMessageW(Checks_[3], BM_SETCHECK, BST_CHECKED, 0);
    SendMessageW(ZoomArrows_, UDM_SETBUDDY, reinterpret_cast<WPARAM>(CZoom_), 0);
    SendMessageW(ZoomArrows_, UDM_SETRANGE32, ZoomMin, ZoomMax);
    SendMessageW(ZoomArrows_, UDM_SETPOS32, 0, 2);

    // Under the controls it holds, so that its own painting leaves them alone.
    SetWindowPos(Group, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    SetWindowSubclass(Group, &GroupProc, GroupSubclassId, 0);
}

void TWin32MainWindow::CreateMenu() {
    IconPopup_ = CreatePopupMenu();
    AppendMenuW(IconPopup_, MF_STRING, IdMShowWindow, L"Clackwise &anzeigen");
    AppendMenuW(IconPopup_, MF_STRING, IdMReset, L"&Zurücksetzen");
    AppendMenuW(IconPopup_, MF_STRING, IdMAutostart, L"Beim Anmelden &starten");
    AppendMenuW(IconPopup_, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(IconPopup_, MF_STRING, IdMQuit, L"&Beenden");
    SetMenuDefaultItem(IconPopup_, IdMShowWindow, FALSE);
}

void TWin32MainWindow::ApplyFont() {
    // Tahoma 8 point: 11 pixels high at 96 DPI.
    HFONT Font = CreateFontW(-MulDiv(8, static_cast<int>(Dpi_), 72), 0, 0, 0, FW_NORMAL, FALSE,
                             FALSE, FALSE, ANSI_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                             DEFAULT_QUALITY, DEFAULT_PITCH | FF_SWISS, L"Tahoma");
    for (const TAnchored& A : Anchored_)
        SendMessageW(A.Control, WM_SETFONT, reinterpret_cast<WPARAM>(Font), FALSE);
    if (Font_ != nullptr) DeleteObject(Font_);
    Font_ = Font;
}

void TWin32MainWindow::Layout() {
    // Anchored edges keep their distance to the same edges of the window; a
    // control anchored on both sides stretches (never below zero).
    RECT Client;
    GetClientRect(Window_, &Client);
    const int GrowX = Client.right - Scale(TMainForm::DesignClientWidth);
    const int GrowY = Client.bottom - Scale(TMainForm::DesignClientHeight);
    HDWP Batch = BeginDeferWindowPos(static_cast<int>(Anchored_.size()));
    for (const TAnchored& A : Anchored_) {
        int Left = Scale(A.Design.left), Top = Scale(A.Design.top);
        int Width = Scale(A.Design.right) - Left, Height = Scale(A.Design.bottom) - Top;
        if (A.StretchX)
            Width = std::max(0, Width + GrowX);
        else if (A.Right)
            Left += GrowX;
        if (A.StretchY)
            Height = std::max(0, Height + GrowY);
        else if (A.Bottom)
            Top += GrowY;
        if (Batch != nullptr)
            Batch = DeferWindowPos(Batch, A.Control, nullptr, Left, Top, Width, Height,
                                   SWP_NOZORDER | SWP_NOACTIVATE);
    }
    if (Batch != nullptr) EndDeferWindowPos(Batch);
}

void TWin32MainWindow::CreateForm() {
    Form_ = std::make_unique<TMainForm>(*this);
    Guarded([this] { Form_->FormCreate(this); });
}

void TWin32MainWindow::Run() {
    if (ShowAtStart_) {
        EverShown_ = true;
        ::ShowWindow(Window_, SW_SHOWNORMAL);
        UpdateWindow(Window_);
        SetFocus(PBox_);
    }
    MSG Message;
    while (!Closing_ && GetMessageW(&Message, nullptr, 0, 0) > 0) {
        if (IsDialogMessageW(Window_, &Message)) continue;
        TranslateMessage(&Message);
        DispatchMessageW(&Message);
    }
    Shutdown();
}

void TWin32MainWindow::Shutdown() {
    if (ShutDown_) return;
    ShutDown_ = true;
    if (Form_) Guarded([this] { Form_->FormDestroy(this); });
    if (Window_ != nullptr) {
        HWND Window = Window_;
        DestroyWindow(Window);
    }
}

LRESULT CALLBACK TWin32MainWindow::MainProc(HWND Window, UINT Msg, WPARAM wParam, LPARAM lParam) {
    if (Msg == WM_NCCREATE) {
        auto* Self = static_cast<TWin32MainWindow*>(
            reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        Self->Window_ = Window;
        SetWindowLongPtrW(Window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(Self));
    }
    auto* Self = reinterpret_cast<TWin32MainWindow*>(GetWindowLongPtrW(Window, GWLP_USERDATA));
    if (Self == nullptr) return DefWindowProcW(Window, Msg, wParam, lParam);
    return Self->Handle(Msg, wParam, lParam);
}

LRESULT TWin32MainWindow::Handle(UINT Msg, WPARAM wParam, LPARAM lParam) {
    if (Form_ && Msg == LastIcon_.uCallbackMessage && LastIcon_.uCallbackMessage != 0) {
        Guarded([&] {
            Form_->WMTrayIcon(static_cast<uint32_t>(wParam), static_cast<uint32_t>(lParam));
        });
        return 0;
    }
    if (Msg == TaskbarCreated_ && TaskbarCreated_ != 0) {
        // A restarted desktop shell has forgotten the icon.
        if (IconAdded_) NotifyIcon(NIM_ADD, LastIcon_);
        return 0;
    }
    switch (Msg) {
        case WM_COMMAND:
            OnCommand(LOWORD(wParam), HIWORD(wParam));
            return 0;
        case WM_TIMER:
            if (wParam == UpdateTimerId && Form_)
                Guarded([this] { Form_->UpdateTimerTimer(this); });
            return 0;
        case WM_INITMENUPOPUP:
            if (reinterpret_cast<HMENU>(wParam) == IconPopup_ && Form_)
                Guarded([this] { Form_->IconPopupPopup(this); });
            return 0;
        case WM_SIZE:
            Layout();
            return 0;
        case WM_GETMINMAXINFO: {
            auto* Limits = reinterpret_cast<MINMAXINFO*>(lParam);
            Limits->ptMinTrackSize.x = Scale(MinWindowWidth);
            Limits->ptMinTrackSize.y = Scale(MinWindowHeight);
            return 0;
        }
        case WM_DPICHANGED: {
            Dpi_ = HIWORD(wParam);
            ApplyFont();
            const auto* Suggested = reinterpret_cast<const RECT*>(lParam);
            SetWindowPos(Window_, nullptr, Suggested->left, Suggested->top,
                         Suggested->right - Suggested->left, Suggested->bottom - Suggested->top,
                         SWP_NOZORDER | SWP_NOACTIVATE);
            Layout();
            InvalidateRect(Window_, nullptr, TRUE);
            return 0;
        }
        case WM_SHOWWINDOW:
            if (wParam) EverShown_ = true;
            break;
        case WM_CLOSE:
            // The loop ends; the shut-down sequence runs while the window is
            // still there, so the settings record whether it was visible. The
            // flag holds when a modal loop (the tray menu's) eats the quit message.
            Closing_ = true;
            PostQuitMessage(0);
            return 0;
        case WM_QUERYENDSESSION:
            return TRUE;
        case WM_ENDSESSION:
            // The process may be ended as soon as this returns: save now.
            if (wParam) EndSession();
            return 0;
        case WM_DESTROY:
            Window_ = nullptr;
            return 0;
        default:
            break;
    }
    return DefWindowProcW(Window_, Msg, wParam, lParam);
}

void TWin32MainWindow::EndSession() {
    Shutdown();
    PostQuitMessage(0);
}

void TWin32MainWindow::OnCommand(int Id, int Code) {
    if (!Form_) return;
    switch (Id) {
        case IdC01:
        case IdC10:
        case IdC60:
            if (Code == BN_CLICKED) Guarded([this] { Form_->CxxClick(this); });
            break;
        case IdCIgnoreModifiers:
            if (Code == BN_CLICKED) Guarded([this] { Form_->CIgnoreModifiersClick(this); });
            break;
        case IdCZoom:
            if (Code == EN_CHANGE) Guarded([this] { Form_->CZoomChange(this); });
            if (Code == EN_KILLFOCUS) BringZoomIntoRange();
            break;
        case IdBMinimize:
        case IdMShowWindow:
            Guarded([this] { Form_->BMinimizeClick(this); });
            break;
        case IdBReset:
        case IdMReset:
            Guarded([this] { Form_->BResetClick(this); });
            break;
        case IdMAutostart:
            Guarded([this] { Form_->MAutostartClick(this); });
            break;
        case IdBClose:
        case IdMQuit:
            Guarded([this] { Form_->BCloseClick(this); });
            break;
        default:
            break;
    }
}

void TWin32MainWindow::BringZoomIntoRange() {
    // A number typed outside the range holds until the field loses the focus.
    const int32_t Value = ZoomValue();
    const int32_t InRange = std::clamp<int32_t>(Value, ZoomMin, ZoomMax);
    if (InRange != Value) SetZoomValue(InRange);
}

LRESULT CALLBACK TWin32MainWindow::BoxProc(HWND Window, UINT Msg, WPARAM wParam, LPARAM lParam) {
    auto* Self =
        reinterpret_cast<TWin32MainWindow*>(GetWindowLongPtrW(GetParent(Window), GWLP_USERDATA));
    switch (Msg) {
        case WM_ERASEBKGND:
            return 1;  // the paint covers every pixel
        case WM_PAINT:
            if (Self != nullptr) {
                Self->PaintBox();
                return 0;
            }
            break;
        case WM_LBUTTONDOWN:
            SetFocus(Window);
            return 0;
        default:
            break;
    }
    return DefWindowProcW(Window, Msg, wParam, lParam);
}

void TWin32MainWindow::PaintBox() {
    PAINTSTRUCT Paint;
    HDC Dc = BeginPaint(PBox_, &Paint);
    RECT Client;
    GetClientRect(PBox_, &Client);
    const int Width = Client.right, Height = Client.bottom;
    Canvas_.Reset(Width, Height, Rgb(0, 0, 0));
    if (Form_) Guarded([this] { Form_->BoxPaint(this, Canvas_); });
    if (Width > 0 && Height > 0) {
        BITMAPINFO Info{};
        Info.bmiHeader.biSize = sizeof Info.bmiHeader;
        Info.bmiHeader.biWidth = Width;
        Info.bmiHeader.biHeight = -Height;  // top row first, as the canvas holds it
        Info.bmiHeader.biPlanes = 1;
        Info.bmiHeader.biBitCount = 32;
        Info.bmiHeader.biCompression = BI_RGB;
        StretchDIBits(Dc, 0, 0, Width, Height, 0, 0, Width, Height, Canvas_.Bits(), &Info,
                      DIB_RGB_COLORS, SRCCOPY);
    }
    EndPaint(PBox_, &Paint);
}

// --- TMainFormView ---

void TWin32MainWindow::SetLabelText(TFormLabel Label, const std::string& Text) {
    SetWindowTextW(Labels_[static_cast<int>(Label)], Widen(Text).c_str());
}

bool TWin32MainWindow::Checked(TFormCheck Check) const {
    return SendMessageW(Checks_[static_cast<int>(Check)], BM_GETCHECK, 0, 0) == BST_CHECKED;
}

void TWin32MainWindow::SetChecked(TFormCheck Check, bool On) {
    SendMessageW(Checks_[static_cast<int>(Check)], BM_SETCHECK, On ? BST_CHECKED : BST_UNCHECKED,
                 0);
}

int32_t TWin32MainWindow::ZoomValue() const {
    // The text read as an integer; anything else reads as the minimum.
    wchar_t Text[32] = {};
    GetWindowTextW(CZoom_, Text, static_cast<int>(std::size(Text)));
    std::string Narrow;
    for (const wchar_t* C = Text; *C != L'\0'; ++C) {
        if (*C > 127) return ZoomMin;
        Narrow.push_back(static_cast<char>(*C));
    }
    const auto First = Narrow.find_first_not_of(" \t");
    const auto Last = Narrow.find_last_not_of(" \t");
    if (First == std::string::npos) return ZoomMin;
    const char* Begin = Narrow.data() + First;
    const char* End = Narrow.data() + Last + 1;
    if (*Begin == '+') ++Begin;
    int32_t Value = 0;
    const auto [Stop, Error] = std::from_chars(Begin, End, Value);
    if (Error != std::errc() || Stop != End) return ZoomMin;
    return Value;
}

void TWin32MainWindow::SetZoomValue(int32_t Value) {
    const int32_t InRange = std::clamp<int32_t>(Value, ZoomMin, ZoomMax);
    SetWindowTextW(CZoom_, std::to_wstring(InRange).c_str());  // fires EN_CHANGE
}

bool TWin32MainWindow::WindowShown() const {
    return IsWindowVisible(Window_) && !IsIconic(Window_);
}

bool TWin32MainWindow::WindowVisible() const {
    return IsWindowVisible(Window_) != FALSE;
}

void TWin32MainWindow::ShowWindow() {
    EverShown_ = true;
    ::ShowWindow(Window_, IsIconic(Window_) ? SW_RESTORE : SW_SHOW);
    SetForegroundWindow(Window_);
}

void TWin32MainWindow::HideWindow() {
    ::ShowWindow(Window_, SW_HIDE);  // a hidden window has no taskbar entry
}

void TWin32MainWindow::MinimizeWindow() {
    ::ShowWindow(Window_, SW_MINIMIZE);
}

void TWin32MainWindow::CloseWindow() {
    PostMessageW(Window_, WM_CLOSE, 0, 0);
}

uintptr_t TWin32MainWindow::WindowHandle() const {
    return reinterpret_cast<uintptr_t>(Window_);
}

void TWin32MainWindow::SetShowAtStart(bool Show) {
    ShowAtStart_ = Show;
}

bool TWin32MainWindow::AboutToBeShown() const {
    return !EverShown_ && ShowAtStart_;
}

void TWin32MainWindow::RepaintBox() {
    InvalidateRect(PBox_, nullptr, FALSE);
}

bool TWin32MainWindow::TrayAvailable() const {
    return FindWindowW(L"Shell_TrayWnd", nullptr) != nullptr;
}

bool TWin32MainWindow::NotifyIcon(uint32_t Message, const TNotifyIconData& Data) {
    // The record in its first and smallest form, as the form fills it; the
    // form with a notice when there is one.
    NOTIFYICONDATAW Native{};
    Native.cbSize = (Data.uFlags & NIF_INFO) ? NOTIFYICONDATAW_V2_SIZE : NOTIFYICONDATAW_V1_SIZE;
    Native.hWnd = reinterpret_cast<HWND>(Data.hWnd);
    Native.uID = Data.uID;
    Native.uFlags = Data.uFlags;
    Native.uCallbackMessage = Data.uCallbackMessage;
    Native.hIcon = reinterpret_cast<HICON>(Data.hIcon);
    const std::string Tip(Data.szTip, strnlen(Data.szTip, sizeof Data.szTip - 1));
    const std::wstring WideTip = Widen(Tip, 1252);
    std::copy_n(WideTip.begin(), std::min<std::size_t>(WideTip.size(), 63), Native.szTip);
    if (Data.uFlags & NIF_INFO) {
        const auto Copy = [](const char* Text, std::size_t Size, wchar_t* Into, std::size_t Room) {
            const std::wstring Wide = Widen(std::string(Text, strnlen(Text, Size)));
            std::copy_n(Wide.begin(), std::min(Wide.size(), Room - 1), Into);
        };
        Copy(Data.szInfo, sizeof Data.szInfo, Native.szInfo, std::size(Native.szInfo));
        Copy(Data.szInfoTitle, sizeof Data.szInfoTitle, Native.szInfoTitle,
             std::size(Native.szInfoTitle));
        Native.dwInfoFlags = NIIF_WARNING;
    }
    const bool Done = Shell_NotifyIconW(Message, &Native) != FALSE;
    if (Message == NIM_DELETE) {
        IconAdded_ = false;
    } else if (Done || Message == NIM_ADD) {
        IconAdded_ = IconAdded_ || (Message == NIM_ADD && Done);
        LastIcon_ = Data;
    }
    return Done;
}

TIconHandle TWin32MainWindow::MainIcon() const {
    return reinterpret_cast<TIconHandle>(LoadIconW(GetModuleHandleW(nullptr), L"MAINICON"));
}

void TWin32MainWindow::PopupTrayMenu() {
    POINT Cursor{};
    GetCursorPos(&Cursor);
    // The menu closes when the user clicks elsewhere only if the window is
    // in the foreground while it is open.
    SetForegroundWindow(Window_);
    TrackPopupMenu(IconPopup_, TPM_RIGHTBUTTON, Cursor.x, Cursor.y, 0, Window_, nullptr);
    PostMessageW(Window_, WM_NULL, 0, 0);  // wakes the loop, which may have to end
}

void TWin32MainWindow::SetShowWindowChecked(bool On) {
    CheckMenuItem(IconPopup_, IdMShowWindow, MF_BYCOMMAND | (On ? MF_CHECKED : MF_UNCHECKED));
}

void TWin32MainWindow::SetAutostartChecked(bool On) {
    CheckMenuItem(IconPopup_, IdMAutostart, MF_BYCOMMAND | (On ? MF_CHECKED : MF_UNCHECKED));
}

void TWin32MainWindow::SetTimerEnabled(bool Enabled) {
    if (Enabled)
        SetTimer(Window_, UpdateTimerId, 1000, nullptr);
    else
        KillTimer(Window_, UpdateTimerId);
}

}  // namespace clackwise
