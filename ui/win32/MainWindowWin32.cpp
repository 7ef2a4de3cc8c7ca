#include "ui/win32/MainWindowWin32.h"

#include <commctrl.h>
#include <shellapi.h>

#include <algorithm>
#include <charconv>
#include <stdexcept>

#include "i18n/Translate.h"
#include "platform/Guard.h"
#include "platform/win32/TextWin32.h"
#include "ui/win32/ControlsWin32.h"

namespace clackwise {

using win32::Widen;

namespace {

constexpr const wchar_t* MainClass = TMainWindow::ClassName;
constexpr wchar_t BoxClass[] = L"ClackwisePaintBox";
constexpr UINT_PTR UpdateTimerId = 1;
constexpr UINT_PTR GroupSubclassId = 1;

// Menu identifiers, apart from the controls' (1 and 2 are what Enter and
// Escape send).
enum : int {
    IdMShowWindow = 201,
    IdMReset,
    IdMQuit,
    IdMShowHistory,
    IdMRecordHistory,
    IdMDeleteHistory,
    IdMAutostart,
    IdMSuggestBreaks,
};

constexpr DWORD MainStyle =
    WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_CLIPCHILDREN;
constexpr DWORD MainExStyle = 0;
// The zoom field's arrows take the right of its rectangle, over the edit
// field's border.
constexpr int ZoomArrowsWidth = 16;

// The tray tip's text, which the form keeps in the Windows code page 1252.
std::wstring FromCodePage1252(const std::string& Text) {
    if (Text.empty()) return {};
    const int Length =
        MultiByteToWideChar(1252, 0, Text.data(), static_cast<int>(Text.size()), nullptr, 0);
    std::wstring Wide(static_cast<std::size_t>(std::max(Length, 0)), L'\0');
    MultiByteToWideChar(1252, 0, Text.data(), static_cast<int>(Text.size()), Wide.data(), Length);
    return Wide;
}

const TWindowDesign& Design() {
    return MainFormDesign();
}

HBRUSH FaceBrush() {
    return GetSysColorBrush(COLOR_BTNFACE);
}

// The controls' own parts around their text, at 96 DPI.
constexpr int CheckBoxIndent = 17;     // the box and the gap after it
constexpr int GroupCaptionIndent = 8;  // on each side of a group box's caption
constexpr int ButtonEdge = 4;          // a push button's edge and its focus frame

int TextWidth(HDC Dc, const std::wstring& Text) {
    SIZE Extent{};
    GetTextExtentPoint32W(Dc, Text.c_str(), static_cast<int>(Text.size()), &Extent);
    return Extent.cx;
}

// How far Text reaches when drawn from the left edge in Dc's font: to its
// last lit pixel, which is not its advance where a font draws narrower (as
// Wine's Tahoma does) or overhangs.
int PaintedWidth(HDC Dc, const std::wstring& Text) {
    if (Text.empty()) return 0;
    TEXTMETRICW Metrics{};
    GetTextMetricsW(Dc, &Metrics);
    const int Width = TextWidth(Dc, Text) + Metrics.tmMaxCharWidth;
    const int Height = Metrics.tmHeight;
    BITMAPINFO Info{};
    Info.bmiHeader.biSize = sizeof Info.bmiHeader;
    Info.bmiHeader.biWidth = Width;
    Info.bmiHeader.biHeight = -Height;
    Info.bmiHeader.biPlanes = 1;
    Info.bmiHeader.biBitCount = 32;
    Info.bmiHeader.biCompression = BI_RGB;
    void* Bits = nullptr;
    HBITMAP Bitmap = CreateDIBSection(Dc, &Info, DIB_RGB_COLORS, &Bits, nullptr, 0);
    HDC Memory = CreateCompatibleDC(Dc);
    if (Bitmap == nullptr || Memory == nullptr || Bits == nullptr) {
        if (Bitmap != nullptr) DeleteObject(Bitmap);
        if (Memory != nullptr) DeleteDC(Memory);
        return TextWidth(Dc, Text);
    }
    const HGDIOBJ OldBitmap = SelectObject(Memory, Bitmap);
    const HGDIOBJ OldFont = SelectObject(Memory, GetCurrentObject(Dc, OBJ_FONT));
    PatBlt(Memory, 0, 0, Width, Height, WHITENESS);
    SetBkMode(Memory, TRANSPARENT);
    SetTextColor(Memory, RGB(0, 0, 0));
    TextOutW(Memory, 0, 0, Text.c_str(), static_cast<int>(Text.size()));
    GdiFlush();
    const auto* Pixels = static_cast<const uint32_t*>(Bits);
    int Reach = 0;
    for (int Row = 0; Row < Height; ++Row)
        for (int Column = Width - 1; Column >= Reach; --Column)
            if ((Pixels[Row * Width + Column] & 0xFFFFFF) != 0xFFFFFF) {
                Reach = Column + 1;
                break;
            }
    SelectObject(Memory, OldFont);
    SelectObject(Memory, OldBitmap);
    DeleteDC(Memory);
    DeleteObject(Bitmap);
    return Reach;
}

// The group box fills its inside with the button face (the main window clips
// its children) and draws the three bevels inside it: lowered lines, a shadow
// line and a highlight line beside it, along the top edge (Bevel1) or the left
// edge (Bevel2, Bevel3) of their designed rectangles.
LRESULT CALLBACK GroupProc(HWND Window, UINT Msg, WPARAM wParam, LPARAM lParam, UINT_PTR,
                           DWORD_PTR LayoutDpi) {
    if (Msg == WM_ERASEBKGND) {
        RECT Client;
        GetClientRect(Window, &Client);
        FillRect(reinterpret_cast<HDC>(wParam), &Client, FaceBrush());
        return 1;
    }
    if (Msg != WM_PAINT) return DefSubclassProc(Window, Msg, wParam, lParam);
    const LRESULT Result = DefSubclassProc(Window, Msg, wParam, lParam);
    const int Dpi = *reinterpret_cast<const int*>(LayoutDpi);
    HDC Dc = GetDC(Window);
    const HBRUSH Shadow = GetSysColorBrush(COLOR_BTNSHADOW);
    const HBRUSH Light = GetSysColorBrush(COLOR_BTNHIGHLIGHT);
    const auto Fill = [Dc](int Left, int Top, int Right, int Bottom, HBRUSH Brush) {
        const RECT Area{Left, Top, Right, Bottom};
        FillRect(Dc, &Area, Brush);
    };
    const int Group = GetDlgCtrlID(Window);
    for (const TControlDesign& Row : Design().Controls) {
        if (Row.Parent != Group) continue;
        const TBounds Line = ScaleToDpi(Row.Bounds, Dpi);
        if (Row.Kind == TControlKind::HorizontalBevel) {
            Fill(Line.Left, Line.Top, Line.Right(), Line.Top + 1, Shadow);
            Fill(Line.Left, Line.Top + 1, Line.Right(), Line.Top + 2, Light);
        } else if (Row.Kind == TControlKind::VerticalBevel) {
            Fill(Line.Left, Line.Top, Line.Left + 1, Line.Bottom(), Shadow);
            Fill(Line.Left + 1, Line.Top, Line.Left + 2, Line.Bottom(), Light);
        }
    }
    ReleaseDC(Window, Dc);
    return Result;
}

}  // namespace

TMainWindow::TMainWindow() {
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
    LayoutDpi_ = static_cast<int>(Dpi_);
    RECT Outer{0, 0, Scale(Design().Client.Width), Scale(Design().Client.Height)};
    AdjustWindowRectExForDpi(&Outer, MainStyle, FALSE, MainExStyle, Dpi_);
    Window_ = CreateWindowExW(MainExStyle, MainClass, Widen(Design().Caption).c_str(), MainStyle,
                              Design().Left, Design().Top, Outer.right - Outer.left,
                              Outer.bottom - Outer.top, nullptr, nullptr, Instance, this);
    if (Window_ == nullptr) throw std::runtime_error("Cannot create the main window");
    Dpi_ = GetDpiForWindow(Window_);

    CreateControls();
    CreateMenu();
    ApplyFont();
    Outer = RECT{0, 0, Scale(Design().Client.Width), Scale(Design().Client.Height)};
    AdjustWindowRectExForDpi(&Outer, MainStyle, FALSE, MainExStyle, Dpi_);
    SetWindowPos(Window_, nullptr, 0, 0, Outer.right - Outer.left, Outer.bottom - Outer.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    Layout();

    Form_ = std::make_unique<TMainForm>(static_cast<TMainFormView&>(*this));
    Guarded([this] { Form_->FormCreate(this); });
}

TMainWindow::~TMainWindow() {
    Shutdown();
    if (IconPopup_ != nullptr) DestroyMenu(IconPopup_);
    if (Font_ != nullptr) DeleteObject(Font_);
    for (HFONT Narrow : NarrowFonts_)
        if (Narrow != nullptr) DeleteObject(Narrow);
}

int TMainWindow::Scale(int Value) const {
    return ScaleToDpi(Value, LayoutDpi_);
}

int TMainWindow::ScaleToScreen(int Value) const {
    return ScaleToDpi(Value, static_cast<int>(Dpi_));
}

void TMainWindow::CreateControls() {
    TControlsWin32 Made =
        MakeControls(Design(), Window_, {.PanelClass = BoxClass, .PanelExStyle = WS_EX_CLIENTEDGE});
    Controls_ = std::move(Made.Controls);
    PBox_ = ControlOf(TMainControl::PBox);
    CZoom_ = ControlOf(TMainControl::CZoom);
    ZoomArrows_ = Made.Arrows[Design().IndexOf(IdOf(TMainControl::CZoom))];

    // Under the controls it holds, so that its own painting leaves them alone.
    HWND Group = ControlOf(TMainControl::GAverages);
    SetWindowPos(Group, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    SetWindowSubclass(Group, &GroupProc, GroupSubclassId, reinterpret_cast<DWORD_PTR>(&LayoutDpi_));
}

TBounds TMainWindow::PlacedBounds(std::size_t Index, TExtent Client) const {
    const TControlDesign& Row = Design().Controls[Index];
    const TBounds Placed = BoundsInWindow(Design(), Row, Client, LayoutDpi_);
    if (Row.Kind != TControlKind::NumberLabel) return Placed;
    // A number wider than its label grows it towards the bevel beside it.
    wchar_t Text[32] = {};
    GetWindowTextW(Controls_[Index], Text, static_cast<int>(std::size(Text)));
    HDC Dc = GetDC(Window_);
    const HGDIOBJ Old = SelectObject(Dc, Font_);
    const int Width = TextWidth(Dc, Text);
    SelectObject(Dc, Old);
    ReleaseDC(Window_, Dc);
    return FitNumber(Design(), Row, Placed, Width, LayoutDpi_);
}

void TMainWindow::FitNumberFont(std::size_t Index, TBounds Placed) {
    NarrowFonts_.resize(Controls_.size(), nullptr);
    HWND Number = Controls_[Index];
    wchar_t Text[32] = {};
    GetWindowTextW(Number, Text, static_cast<int>(std::size(Text)));
    HDC Dc = GetDC(Window_);
    const HGDIOBJ Old = SelectObject(Dc, Font_);
    const int Width = TextWidth(Dc, Text);
    TEXTMETRICW Metrics{};
    GetTextMetricsW(Dc, &Metrics);
    HFONT Narrow = nullptr;
    if (Width > Placed.Width && Width > 0) {
        LOGFONTW Shape{};
        GetObjectW(Font_, sizeof Shape, &Shape);
        for (Shape.lfWidth = Metrics.tmAveCharWidth * Placed.Width / Width; Shape.lfWidth > 0;
             --Shape.lfWidth) {
            if (Narrow != nullptr) DeleteObject(Narrow);
            Narrow = CreateFontIndirectW(&Shape);
            SelectObject(Dc, Narrow);
            if (TextWidth(Dc, Text) <= Placed.Width) break;
        }
    }
    SelectObject(Dc, Old);
    ReleaseDC(Window_, Dc);
    if (Narrow == nullptr && NarrowFonts_[Index] == nullptr) return;
    SendMessageW(Number, WM_SETFONT, reinterpret_cast<WPARAM>(Narrow != nullptr ? Narrow : Font_),
                 TRUE);
    if (NarrowFonts_[Index] != nullptr) DeleteObject(NarrowFonts_[Index]);
    NarrowFonts_[Index] = Narrow;
}

HWND TMainWindow::ControlOf(TMainControl Control) const {
    return Controls_[Design().IndexOf(IdOf(Control))];
}

HWND TMainWindow::LabelOf(TFormLabel Label) const {
    return ControlOf(clackwise::ControlOf(Label));
}

HWND TMainWindow::CheckBoxOf(TFormCheck Check) const {
    return ControlOf(clackwise::ControlOf(Check));
}

void TMainWindow::CreateMenu() {
    IconPopup_ = CreatePopupMenu();
    AppendMenuW(IconPopup_, MF_STRING, IdMShowWindow, Widen(Tr("Clackwise &anzeigen")).c_str());
    AppendMenuW(IconPopup_, MF_STRING, IdMReset, Widen(Tr("&Zurücksetzen")).c_str());
    AppendMenuW(IconPopup_, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(IconPopup_, MF_STRING, IdMQuit, Widen(Tr("&Beenden")).c_str());
    SetMenuDefaultItem(IconPopup_, IdMShowWindow, FALSE);
    // The program's own additions come after the four items, each group
    // below a separator: the history, then the start at login.
    CreateHistoryMenu();
    AppendMenuW(IconPopup_, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(IconPopup_, MF_STRING, IdMAutostart, Widen(Tr("Beim Anmelden &starten")).c_str());
}

void TMainWindow::CreateHistoryMenu() {
    AppendMenuW(IconPopup_, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(IconPopup_, MF_STRING, IdMShowHistory, Widen(Tr("Verlauf anzeigen…")).c_str());
    AppendMenuW(IconPopup_, MF_STRING, IdMRecordHistory, Widen(Tr("Verlauf aufzeichnen")).c_str());
    AppendMenuW(IconPopup_, MF_STRING, IdMDeleteHistory, Widen(Tr("Verlauf löschen…")).c_str());
    AppendMenuW(IconPopup_, MF_STRING, IdMSuggestBreaks, Widen(Tr("Pausen vorschlagen")).c_str());
}

void TMainWindow::ApplyFont() {
    // Tahoma 8 point: 11 pixels high at 96 DPI.
    HFONT Font = CreateFontW(-MulDiv(8, static_cast<int>(Dpi_), 72), 0, 0, 0, FW_NORMAL, FALSE,
                             FALSE, FALSE, ANSI_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                             DEFAULT_QUALITY, DEFAULT_PITCH | FF_SWISS, L"Tahoma");
    for (HWND Control : Controls_)
        if (Control != nullptr)
            SendMessageW(Control, WM_SETFONT, reinterpret_cast<WPARAM>(Font), FALSE);
    if (Font_ != nullptr) DeleteObject(Font_);
    Font_ = Font;
    for (HFONT& Narrow : NarrowFonts_) {
        if (Narrow != nullptr) DeleteObject(Narrow);
        Narrow = nullptr;
    }
    // The font's own margins leave "10" no room in the designed zoom field.
    SendMessageW(CZoom_, EM_SETMARGINS, EC_LEFTMARGIN | EC_RIGHTMARGIN,
                 MAKELPARAM(ScaleToScreen(1), ScaleToScreen(1)));
    LayoutDpi_ = FittingDpi(Design(), TextNeeds(), static_cast<int>(Dpi_));
}

std::vector<TExtent> TMainWindow::TextNeeds() const {
    const TWindowDesign& Form = Design();
    std::vector<TExtent> Needs(Form.Controls.size());
    HDC Dc = GetDC(Window_);
    const HGDIOBJ Old = SelectObject(Dc, Font_);
    TEXTMETRICW Metrics{};
    GetTextMetricsW(Dc, &Metrics);
    const int TextHeight = Metrics.tmHeight;
    const auto OnScreen = [this](int Value) { return ScaleToScreen(Value); };
    for (std::size_t I = 0; I < Needs.size(); ++I) {
        const TControlDesign& Row = Form.Controls[I];
        const std::wstring Text = Widen(Row.Caption);
        // Text placed from the left is cut where it is drawn; text placed from
        // the right or the centre where it advances.
        const int Width =
            Row.Align == TTextAlign::Right ? TextWidth(Dc, Text) : PaintedWidth(Dc, Text);
        switch (Row.Kind) {
            case TControlKind::Label:
                Needs[I] = {Width, TextHeight};
                break;
            case TControlKind::NumberLabel:
                // Five digits in the room up to the bevel, as fast typing gives.
                Needs[I] = {TextWidth(Dc, L"00000"), TextHeight};
                break;
            case TControlKind::CheckBox:  // the box and the gap after it
                Needs[I] = {OnScreen(CheckBoxIndent) + Width, TextHeight};
                break;
            case TControlKind::GroupBox:  // the caption's indents
                Needs[I] = {2 * OnScreen(GroupCaptionIndent) + Width, TextHeight};
                break;
            case TControlKind::Button:  // centred inside the button's edges
                Needs[I] = {2 * OnScreen(ButtonEdge) + TextWidth(Dc, Text),
                            2 * OnScreen(ButtonEdge) + TextHeight};
                break;
            case TControlKind::SpinEdit:  // the largest value, margins, edges, caret, arrows
                Needs[I] = {TextWidth(Dc, std::to_wstring(Row.MaxValue)) + 2 * OnScreen(1) +
                                2 * OnScreen(2) + 1 + OnScreen(ZoomArrowsWidth) - 1,
                            TextHeight + 2 * OnScreen(2)};
                break;
            default:
                break;
        }
    }
    SelectObject(Dc, Old);
    ReleaseDC(Window_, Dc);
    return Needs;
}

void TMainWindow::Layout() {
    RECT Client;
    GetClientRect(Window_, &Client);
    const TWindowDesign& Form = Design();
    HDWP Batch = BeginDeferWindowPos(static_cast<int>(Controls_.size()) + 1);
    const auto Place = [&](HWND Control, int Left, int Top, int Width, int Height) {
        if (Batch != nullptr)
            Batch = DeferWindowPos(Batch, Control, nullptr, Left, Top, Width, Height,
                                   SWP_NOZORDER | SWP_NOACTIVATE);
    };
    for (std::size_t I = 0; I < Controls_.size(); ++I) {
        if (Controls_[I] == nullptr) continue;
        const TControlDesign& Row = Form.Controls[I];
        const TBounds Bounds = PlacedBounds(I, {Client.right, Client.bottom});
        if (Row.Kind == TControlKind::SpinEdit) {
            const int Arrows = Scale(ZoomArrowsWidth);
            Place(Controls_[I], Bounds.Left, Bounds.Top, Bounds.Width - Arrows + 1, Bounds.Height);
            Place(ZoomArrows_, Bounds.Right() - Arrows, Bounds.Top, Arrows, Bounds.Height);
        } else {
            Place(Controls_[I], Bounds.Left, Bounds.Top, Bounds.Width, Bounds.Height);
        }
        if (Row.Kind == TControlKind::NumberLabel) FitNumberFont(I, Bounds);
    }
    if (Batch != nullptr) EndDeferWindowPos(Batch);
}

void TMainWindow::Run() {
    if (Window_ != nullptr && ShowAtStart_) {
        EverShown_ = true;
        ::ShowWindow(Window_, SW_SHOWNORMAL);
        UpdateWindow(Window_);
    }
    // Destroying the window ends the loop, also where a modal loop (the tray
    // menu's) has eaten the quit message.
    MSG Message;
    while (Window_ != nullptr && GetMessageW(&Message, nullptr, 0, 0) > 0) {
        // Tab and the dialog keys in whichever of the program's windows has them.
        HWND Root = Message.hwnd ? GetAncestor(Message.hwnd, GA_ROOT) : nullptr;
        if (Root && IsDialogMessageW(Root, &Message)) continue;
        TranslateMessage(&Message);
        DispatchMessageW(&Message);
    }
    Shutdown();
}

void TMainWindow::Shutdown() {
    if (ShutDown_) return;
    ShutDown_ = true;
    if (Form_) Guarded([this] { Form_->FormDestroy(this); });
    if (Window_ != nullptr) {
        HWND Window = Window_;
        DestroyWindow(Window);
    }
}

LRESULT CALLBACK TMainWindow::MainProc(HWND Window, UINT Msg, WPARAM wParam, LPARAM lParam) {
    if (Msg == WM_NCCREATE) {
        auto* Self =
            static_cast<TMainWindow*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        Self->Window_ = Window;
        SetWindowLongPtrW(Window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(Self));
    }
    auto* Self = reinterpret_cast<TMainWindow*>(GetWindowLongPtrW(Window, GWLP_USERDATA));
    if (Self == nullptr) return DefWindowProcW(Window, Msg, wParam, lParam);
    return Self->Handle(Msg, wParam, lParam);
}

LRESULT TMainWindow::Handle(UINT Msg, WPARAM wParam, LPARAM lParam) {
    if (Form_ && Msg == LastIcon_.uCallbackMessage && LastIcon_.uCallbackMessage != 0) {
        Guarded([&] {
            Form_->WMTrayIcon(static_cast<uint32_t>(wParam), static_cast<uint32_t>(lParam));
        });
        return 0;
    }
    if (Msg == TaskbarCreated_ && TaskbarCreated_ != 0) {
        // A restarted desktop shell has forgotten the icon.
        if (IconAdded_) NotifyIcon(TNotifyIconMessage::Add, LastIcon_);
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
            Limits->ptMinTrackSize.x = Scale(Design().MinOuter.Width);
            Limits->ptMinTrackSize.y = Scale(Design().MinOuter.Height);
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
            // The shut-down sequence runs here, while the loop still runs (a
            // message box of its errors would not show once a quit message is
            // pending) and the window is still there (the settings record
            // whether it was visible); then the window goes, and the loop ends.
            Shutdown();
            return 0;
        case WM_ACTIVATE:
            // Activated, a window would take the focus itself: the control that
            // had it, at first the graph panel, gets it back.
            if (LOWORD(wParam) == WA_INACTIVE) {
                HWND Focus = GetFocus();
                if (Focus != nullptr && IsChild(Window_, Focus)) Focused_ = Focus;
            } else {
                SetFocus(Focused_ != nullptr ? Focused_ : PBox_);
            }
            return 0;
        case WM_QUERYENDSESSION:
            return TRUE;
        case WM_ENDSESSION:
            // The process may be ended as soon as this returns: save now.
            if (wParam) EndSession();
            return 0;
        case WM_DESTROY:
            Window_ = nullptr;
            PostQuitMessage(0);
            return 0;
        default:
            break;
    }
    return DefWindowProcW(Window_, Msg, wParam, lParam);
}

void TMainWindow::EndSession() {
    Shutdown();
}

void TMainWindow::OnCommand(int Id, int Code) {
    if (!Form_) return;
    using enum TMainControl;
    switch (Id) {
        case IdOf(C01):
        case IdOf(C10):
        case IdOf(C60):
            if (Code == BN_CLICKED) Guarded([this] { Form_->CxxClick(this); });
            break;
        case IdOf(CIgnoreModifiers):
            if (Code == BN_CLICKED) Guarded([this] { Form_->CIgnoreModifiersClick(this); });
            break;
        case IdOf(CZoom):
            if (Code == EN_CHANGE) Guarded([this] { Form_->CZoomChange(this); });
            if (Code == EN_KILLFOCUS) BringZoomIntoRange();
            break;
        case IdOf(BMinimize):
        case IdMShowWindow:
            Guarded([this] { Form_->BMinimizeClick(this); });
            break;
        case IdOf(BReset):
        case IdMReset:
            Guarded([this] { Form_->BResetClick(this); });
            break;
        case IdMAutostart:
            Guarded([this] { Form_->MAutostartClick(this); });
            break;
        case IdOf(BClose):
        case IdMQuit:
            Guarded([this] { Form_->BCloseClick(this); });
            break;
        case IdMShowHistory:
            Guarded([this] { Form_->MShowHistoryClick(this); });
            break;
        case IdMRecordHistory:
            Guarded([this] { Form_->MRecordHistoryClick(this); });
            break;
        case IdMDeleteHistory:
            Guarded([this] { Form_->MDeleteHistoryClick(this); });
            break;
        case IdMSuggestBreaks:
            Guarded([this] { Form_->MSuggestBreaksClick(this); });
            break;
        default:
            break;
    }
}

void TMainWindow::BringZoomIntoRange() {
    // A number typed outside the range holds until the field loses the focus.
    const int32_t Value = ZoomValue();
    const TControlDesign& Zoom = MainFormControl(TMainControl::CZoom);
    const int32_t InRange = std::clamp<int32_t>(Value, Zoom.MinValue, Zoom.MaxValue);
    if (InRange != Value) SetZoomValue(InRange);
}

LRESULT CALLBACK TMainWindow::BoxProc(HWND Window, UINT Msg, WPARAM wParam, LPARAM lParam) {
    auto* Self =
        reinterpret_cast<TMainWindow*>(GetWindowLongPtrW(GetParent(Window), GWLP_USERDATA));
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

void TMainWindow::PaintBox() {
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

void TMainWindow::SetLabelText(TFormLabel Label, const std::string& Text) {
    HWND Number = LabelOf(Label);
    SetWindowTextW(Number, Widen(Text).c_str());
    RECT Client{}, Now{};
    GetClientRect(Window_, &Client);
    const TBounds Bounds = PlacedBounds(Design().IndexOf(IdOf(clackwise::ControlOf(Label))),
                                        {Client.right, Client.bottom});
    GetWindowRect(Number, &Now);
    MapWindowPoints(nullptr, Window_, reinterpret_cast<POINT*>(&Now), 2);
    if (Now.left != Bounds.Left || Now.top != Bounds.Top || Now.right != Bounds.Right() ||
        Now.bottom != Bounds.Bottom())
        SetWindowPos(Number, nullptr, Bounds.Left, Bounds.Top, Bounds.Width, Bounds.Height,
                     SWP_NOZORDER | SWP_NOACTIVATE);
    FitNumberFont(Design().IndexOf(IdOf(clackwise::ControlOf(Label))), Bounds);
}

bool TMainWindow::Checked(TFormCheck Check) const {
    return SendMessageW(CheckBoxOf(Check), BM_GETCHECK, 0, 0) == BST_CHECKED;
}

void TMainWindow::SetChecked(TFormCheck Check, bool On) {
    SendMessageW(CheckBoxOf(Check), BM_SETCHECK, On ? BST_CHECKED : BST_UNCHECKED, 0);
}

int32_t TMainWindow::ZoomValue() const {
    // The text read as an integer; anything else reads as the minimum.
    wchar_t Text[32] = {};
    GetWindowTextW(CZoom_, Text, static_cast<int>(std::size(Text)));
    std::string Narrow;
    for (const wchar_t* Char = Text; *Char != L'\0'; ++Char) {
        if (*Char > 127) return MainFormControl(TMainControl::CZoom).MinValue;
        Narrow.push_back(static_cast<char>(*Char));
    }
    const auto First = Narrow.find_first_not_of(" \t");
    const auto Last = Narrow.find_last_not_of(" \t");
    const int32_t Min = MainFormControl(TMainControl::CZoom).MinValue;
    if (First == std::string::npos) return Min;
    const char* Begin = Narrow.data() + First;
    const char* End = Narrow.data() + Last + 1;
    if (*Begin == '+') ++Begin;
    int32_t Value = 0;
    const auto [Stop, Error] = std::from_chars(Begin, End, Value);
    if (Error != std::errc() || Stop != End) return Min;
    return Value;
}

void TMainWindow::SetZoomValue(int32_t Value) {
    const TControlDesign& Zoom = MainFormControl(TMainControl::CZoom);
    const int32_t InRange = std::clamp<int32_t>(Value, Zoom.MinValue, Zoom.MaxValue);
    SetWindowTextW(CZoom_, std::to_wstring(InRange).c_str());  // fires EN_CHANGE
}

bool TMainWindow::WindowShown() const {
    return IsWindowVisible(Window_) && !IsIconic(Window_);
}

bool TMainWindow::WindowVisible() const {
    return IsWindowVisible(Window_) != FALSE;
}

void TMainWindow::ShowWindow() {
    EverShown_ = true;
    ::ShowWindow(Window_, IsIconic(Window_) ? SW_RESTORE : SW_SHOW);
    SetForegroundWindow(Window_);
}

void TMainWindow::HideWindow() {
    ::ShowWindow(Window_, SW_HIDE);  // a hidden window has no taskbar entry
}

void TMainWindow::MinimizeWindow() {
    ::ShowWindow(Window_, SW_MINIMIZE);
}

void TMainWindow::CloseWindow() {
    PostMessageW(Window_, WM_CLOSE, 0, 0);
}

uintptr_t TMainWindow::WindowHandle() const {
    return reinterpret_cast<uintptr_t>(Window_);
}

void TMainWindow::SetShowAtStart(bool Show) {
    ShowAtStart_ = Show;
}

bool TMainWindow::AboutToBeShown() const {
    return !EverShown_ && ShowAtStart_;
}

void TMainWindow::RepaintBox() {
    InvalidateRect(PBox_, nullptr, FALSE);
}

bool TMainWindow::TrayAvailable() const {
    return FindWindowW(L"Shell_TrayWnd", nullptr) != nullptr;
}

bool TMainWindow::NotifyIcon(TNotifyIconMessage Message, const TNotifyIconData& Data) {
    // The record in its first and smallest form, as the form fills it; the
    // form with a notice when there is one.
    NOTIFYICONDATAW Native{};
    const bool Notice = Has(Data.uFlags, TNotifyIconFlags::Info);
    Native.cbSize = Notice ? NOTIFYICONDATAW_V2_SIZE : NOTIFYICONDATAW_V1_SIZE;
    Native.hWnd = reinterpret_cast<HWND>(Data.hWnd);
    Native.uID = Data.uID;
    Native.uFlags = static_cast<UINT>(Data.uFlags);
    Native.uCallbackMessage = Data.uCallbackMessage;
    Native.hIcon = reinterpret_cast<HICON>(Data.hIcon);
    const std::string Tip(Data.szTip, strnlen(Data.szTip, sizeof Data.szTip - 1));
    const std::wstring WideTip = FromCodePage1252(Tip);
    std::copy_n(WideTip.begin(), std::min<std::size_t>(WideTip.size(), 63), Native.szTip);
    if (Notice) {
        const auto Copy = [](const char* Text, std::size_t Size, wchar_t* Into, std::size_t Room) {
            const std::wstring Wide = Widen(std::string(Text, strnlen(Text, Size)));
            std::copy_n(Wide.begin(), std::min(Wide.size(), Room - 1), Into);
        };
        Copy(Data.szInfo, sizeof Data.szInfo, Native.szInfo, std::size(Native.szInfo));
        Copy(Data.szInfoTitle, sizeof Data.szInfoTitle, Native.szInfoTitle,
             std::size(Native.szInfoTitle));
        Native.dwInfoFlags = NIIF_WARNING;
    }
    const bool Done = Shell_NotifyIconW(static_cast<DWORD>(Message), &Native) != FALSE;
    if (Message == TNotifyIconMessage::Delete) {
        IconAdded_ = false;
    } else if (Done || Message == TNotifyIconMessage::Add) {
        IconAdded_ = IconAdded_ || (Message == TNotifyIconMessage::Add && Done);
        LastIcon_ = Data;
    }
    return Done;
}

TIconHandle TMainWindow::MainIcon() const {
    return reinterpret_cast<TIconHandle>(LoadIconW(GetModuleHandleW(nullptr), L"MAINICON"));
}

void TMainWindow::PopupTrayMenu() {
    POINT Cursor{};
    GetCursorPos(&Cursor);
    // The menu closes when the user clicks elsewhere only if the window is
    // in the foreground while it is open.
    SetForegroundWindow(Window_);
    TrackPopupMenu(IconPopup_, TPM_RIGHTBUTTON, Cursor.x, Cursor.y, 0, Window_, nullptr);
    PostMessageW(Window_, WM_NULL, 0, 0);  // wakes the loop, which may have to end
}

void TMainWindow::SetShowWindowChecked(bool On) {
    CheckMenuItem(IconPopup_, IdMShowWindow, MF_BYCOMMAND | (On ? MF_CHECKED : MF_UNCHECKED));
}

void TMainWindow::SetAutostartChecked(bool On) {
    CheckMenuItem(IconPopup_, IdMAutostart, MF_BYCOMMAND | (On ? MF_CHECKED : MF_UNCHECKED));
}

void TMainWindow::SetRecordHistoryChecked(bool On) {
    CheckMenuItem(IconPopup_, IdMRecordHistory, MF_BYCOMMAND | (On ? MF_CHECKED : MF_UNCHECKED));
}

void TMainWindow::SetSuggestBreaksChecked(bool On) {
    CheckMenuItem(IconPopup_, IdMSuggestBreaks, MF_BYCOMMAND | (On ? MF_CHECKED : MF_UNCHECKED));
}

bool TMainWindow::ConfirmDeleteHistory() {
    return MessageBoxW(Window_,
                       Widen(Tr("Den Verlauf dieses Computers löschen? Alle aufgezeichneten Tage "
                                "und ihre Sicherungen gehen verloren."))
                           .c_str(),
                       L"Clackwise", MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) == IDYES;
}

void TMainWindow::ShowHistory(const std::string& Folder) {
    if (!HistoryWindow_) HistoryWindow_ = THistoryWindowWin32::MakeForProgram(Folder, *Form_);
    HistoryWindow_->Open();
}

void TMainWindow::SetTimerEnabled(bool Enabled) {
    if (Enabled)
        SetTimer(Window_, UpdateTimerId, 1000, nullptr);
    else
        KillTimer(Window_, UpdateTimerId);
}

}  // namespace clackwise
