#include "ui/win32/HistoryWindowWin32.h"

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <string>

#include "i18n/Translate.h"
#include "platform/CanvasFont.h"
#include "platform/FolderWatch.h"
#include "platform/Guard.h"
#include "platform/win32/TextWin32.h"
#include "ui/MainForm.h"
#include "ui/history/HistoryDates.h"
#include "ui/history/HistoryPalette.h"
#include "ui/history/HistoryPlacement.h"
#include "ui/history/HistoryWindowHost.h"
#include "ui/history/HistoryWindowView.h"
#include "ui/win32/ControlsWin32.h"

#include <commctrl.h>
#include <windowsx.h>

namespace clackwise {

using win32::Widen;

namespace {

constexpr const wchar_t* WindowClass = L"ClackwiseHistory";
constexpr const wchar_t* CanvasClass = L"ClackwiseHistoryCanvas";
constexpr DWORD WindowStyle = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;
// Posted to itself: read the next slice of a long range's hour sums.
constexpr UINT ReadMessage = WM_APP + 1;
// Posted by the source's worker: a read has ended, the view asks again.
constexpr UINT ReadEndMessage = WM_APP + 2;

std::optional<THistoryKey> KeyOf(WPARAM Key) {
    switch (Key) {
        case VK_LEFT:
            return THistoryKey::Left;
        case VK_RIGHT:
            return THistoryKey::Right;
        case VK_UP:
            return THistoryKey::Up;
        case VK_DOWN:
            return THistoryKey::Down;
        case VK_PRIOR:
            return THistoryKey::PageUp;
        case VK_NEXT:
            return THistoryKey::PageDown;
        case VK_HOME:
            return THistoryKey::Home;
        case VK_END:
            return THistoryKey::End;
        case VK_RETURN:
        case VK_SPACE:
            return THistoryKey::Enter;
        default:
            return std::nullopt;
    }
}

template <class T>
T* SelfOf(HWND Window, UINT Msg, LPARAM lParam) {
    if (Msg == WM_NCCREATE) {
        auto* Self = static_cast<T*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        SetWindowLongPtrW(Window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(Self));
        return Self;
    }
    return reinterpret_cast<T*>(GetWindowLongPtrW(Window, GWLP_USERDATA));
}

}  // namespace

THistoryWindowWin32::THistoryWindowWin32(THistorySource& Source, THistoryWindowHooks Hooks)
    : Source_(Source), Hooks_(std::move(Hooks)) {
    const HINSTANCE Instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW Class{};
    Class.cbSize = sizeof Class;
    Class.lpfnWndProc = &WindowProc;
    Class.hInstance = Instance;
    Class.hIcon = LoadIconW(Instance, L"MAINICON");
    Class.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    Class.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
    Class.lpszClassName = WindowClass;
    RegisterClassExW(&Class);  // fails harmlessly when a window before made it
    WNDCLASSEXW Canvas{};
    Canvas.cbSize = sizeof Canvas;
    Canvas.style = CS_HREDRAW | CS_VREDRAW;
    Canvas.lpfnWndProc = &CanvasProc;
    Canvas.hInstance = Instance;
    Canvas.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    Canvas.lpszClassName = CanvasClass;
    RegisterClassExW(&Canvas);

    const TWindowDesign& Design = HistoryWindowDesign();
    Dpi_ = static_cast<int>(GetDpiForSystem());
    RECT Outer{0, 0, Scale(Design.Client.Width), Scale(Design.Client.Height)};
    AdjustWindowRectExForDpi(&Outer, WindowStyle, FALSE, 0, static_cast<UINT>(Dpi_));
    Window_ = CreateWindowExW(0, WindowClass, Widen(Tr(Design.Caption)).c_str(), WindowStyle,
                              Design.Left, Design.Top, Outer.right - Outer.left,
                              Outer.bottom - Outer.top, nullptr, nullptr, Instance, this);
    if (!Window_) throw std::runtime_error("Cannot create the history window");
    Dpi_ = static_cast<int>(GetDpiForWindow(Window_));
    Source_.SetReadEnd([Window = Window_] { PostMessageW(Window, ReadEndMessage, 0, 0); });

    Font_ = MakeCanvasFont(Scale(12));
    View_ = std::make_unique<THistoryWindowView>(Source_, *Font_);

    NONCLIENTMETRICSW Metrics{};
    Metrics.cbSize = sizeof Metrics;
    if (SystemParametersInfoForDpi(SPI_GETNONCLIENTMETRICS, sizeof Metrics, &Metrics, 0,
                                   static_cast<UINT>(Dpi_)))
        ControlFont_ = CreateFontIndirectW(&Metrics.lfMessageFont);

    // The labels' mnemonics move to the choices after them.
    Controls_ = MakeControls(Design, Window_,
                             {.Font = ControlFont_,
                              .PanelClass = CanvasClass,
                              .PanelExStyle = 0,
                              .PanelParam = this,
                              .Mnemonics = true})
                    .Controls;
    for (const char* Name : HistoryRangeCaptions)
        SendMessageW(Control(THistoryControl::CRange), CB_ADDSTRING, 0,
                     reinterpret_cast<LPARAM>(Widen(Tr(Name)).c_str()));
    SendMessageW(Control(THistoryControl::CRange), CB_SETCURSEL, 0, 0);
    View_->SetSpeedUnit(ReadHistorySpeedUnit(Hooks_.PlacementFile));
    SendMessageW(Control(THistoryControl::CWords), BM_SETCHECK,
                 View_->SpeedUnit() == TSpeedUnit::Words ? BST_CHECKED : BST_UNCHECKED, 0);
    Layout();
}

THistoryWindowWin32::~THistoryWindowWin32() {
    Watch_.reset();
    Source_.SetReadEnd(nullptr);
    if (Window_) {
        SetWindowLongPtrW(Window_, GWLP_USERDATA, 0);
        for (HWND Child : Controls_) SetWindowLongPtrW(Child, GWLP_USERDATA, 0);
        DestroyWindow(Window_);
    }
    if (ControlFont_) DeleteObject(ControlFont_);
}

std::unique_ptr<THistoryWindowWin32> THistoryWindowWin32::MakeForProgram(const std::string& Folder,
                                                                         TMainForm& Form) {
    TProgramHistory History = ProgramHistory(Folder, Form, nullptr);
    auto Window = std::make_unique<THistoryWindowWin32>(*History.Source, std::move(History.Hooks));
    Window->OwnedSource_ = std::move(History.Source);
    return Window;
}

int THistoryWindowWin32::Scale(int Value) const {
    return ScaleToDpi(Value, Dpi_);
}

HWND THistoryWindowWin32::Control(THistoryControl Which) const {
    return Controls_[HistoryWindowDesign().IndexOf(IdOf(Which))];
}

void THistoryWindowWin32::Layout() {
    RECT Client{};
    GetClientRect(Window_, &Client);
    const TWindowDesign& Design = HistoryWindowDesign();
    for (size_t I = 0; I < Controls_.size(); ++I) {
        const TControlDesign& Row = Design.Controls[I];
        TBounds Bounds = BoundsInWindow(Design, Row, {Client.right, Client.bottom}, Dpi_);
        if (Row.Kind == TControlKind::ComboBox) Bounds.Height += Scale(200);  // the open list
        MoveWindow(Controls_[I], Bounds.Left, Bounds.Top, Bounds.Width, Bounds.Height, TRUE);
    }
}

void THistoryWindowWin32::Open() {
    WatchFolder();
    Reload();
    if (!Placed_) {
        Placed_ = true;
        const THistoryPlacement Placement = ReadHistoryPlacement(Hooks_.PlacementFile);
        RECT Where{Placement.X, Placement.Y, Placement.X + Placement.Width,
                   Placement.Y + Placement.Height};
        // A place on a monitor that is gone is forgotten.
        if (Placement.Known && MonitorFromRect(&Where, MONITOR_DEFAULTTONULL))
            MoveWindow(Window_, Placement.X, Placement.Y, Placement.Width, Placement.Height, FALSE);
    }
    ShowWindow(Window_, IsIconic(Window_) ? SW_RESTORE : SW_SHOW);
    SetForegroundWindow(Window_);
    SetFocus(Control(THistoryControl::PHistory));
    ScheduleReads();
}

void THistoryWindowWin32::WatchFolder() {
    // Made on opening and dropped on closing: a closed window watches nothing.
    if (!Watch_) Watch_ = WatchHistoryFolder(Hooks_, Source_, [this] { ReadEnded(); });
}

void THistoryWindowWin32::Close() {
    RECT Frame{};
    if (IsWindowVisible(Window_) && !IsIconic(Window_) && GetWindowRect(Window_, &Frame))
        WriteHistoryPlacement(
            Hooks_.PlacementFile,
            {true, Frame.left, Frame.top, Frame.right - Frame.left, Frame.bottom - Frame.top});
    ShowWindow(Window_, SW_HIDE);
    Watch_.reset();
    Source_.Release();
}

void THistoryWindowWin32::ScheduleReads() {
    if (ReadPosted_ || !View_->ReadsPending() || View_->Waiting() || !IsWindowVisible(Window_))
        return;
    ReadPosted_ = PostMessageW(Window_, ReadMessage, 0, 0) != FALSE;
}

void THistoryWindowWin32::Reload() {
    Listed_ = ListMachines(Source_);
    const std::vector<std::string>& Machines = Listed_.Names;
    if (!Listed_.Waiting) ShowMachines(Machines);
    View_->SetRecording(Hooks_.RecordingOn ? Hooks_.RecordingOn() : true);
    View_->Load(LocalToday());
    UpdateControls();
    ScheduleReads();
}

void THistoryWindowWin32::ReadEnded() {
    if (!IsWindowVisible(Window_)) return;
    // A file left out since the machines were listed: they are listed again.
    if (Listed_.Stale(Source_)) {
        Reload();
        return;
    }
    if (View_->Resume()) UpdateControls();
    ScheduleReads();
}

void THistoryWindowWin32::ShowMachines(const std::vector<std::string>& Machines) {
    const HWND Choice = Control(THistoryControl::CMachine);
    SendMessageW(Choice, CB_RESETCONTENT, 0, 0);
    SendMessageW(Choice, CB_ADDSTRING, 0,
                 reinterpret_cast<LPARAM>(Widen(Tr(AllMachinesCaption)).c_str()));
    int Index = 0;
    for (size_t I = 0; I < Machines.size(); ++I) {
        SendMessageW(Choice, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Widen(Machines[I]).c_str()));
        if (Machines[I] == View_->Machine()) Index = static_cast<int>(I) + 1;
    }
    SendMessageW(Choice, CB_SETCURSEL, static_cast<WPARAM>(Index), 0);
    if (Index == 0 && !View_->Machine().empty()) View_->SetMachine({});
    const int Show = Machines.size() > 1 ? SW_SHOW : SW_HIDE;
    ShowWindow(Choice, Show);
    ShowWindow(Control(THistoryControl::LMachine), Show);
}

void THistoryWindowWin32::UpdateControls() {
    ShowWindow(Control(THistoryControl::BRecord), View_->OffersRecording() ? SW_SHOW : SW_HIDE);
    EnableWindow(Control(THistoryControl::CRange), !View_->ShowsSentence());
    Changed();
}

// The view changed: repaint it, and keep its status line as the canvas's
// text, where screen readers (and tests) read it.
void THistoryWindowWin32::Changed() {
    const HWND Canvas = Control(THistoryControl::PHistory);
    SetWindowTextW(Canvas, Widen(View_->StatusText()).c_str());
    InvalidateRect(Canvas, nullptr, FALSE);
}

void THistoryWindowWin32::PaintCanvas() {
    const HWND Canvas = Control(THistoryControl::PHistory);
    PAINTSTRUCT Paint;
    const HDC Dc = BeginPaint(Canvas, &Paint);
    RECT Client{};
    GetClientRect(Canvas, &Client);
    Guarded([&] {
        Canvas_.Reset(Client.right, Client.bottom, palette::Background);
        View_->Paint(Canvas_);
    });
    if (Canvas_.Bits()) {
        BITMAPINFO Info{};
        Info.bmiHeader.biSize = sizeof Info.bmiHeader;
        Info.bmiHeader.biWidth = Canvas_.Width();
        Info.bmiHeader.biHeight = -Canvas_.Height();  // top row first, as the canvas holds it
        Info.bmiHeader.biPlanes = 1;
        Info.bmiHeader.biBitCount = 32;
        Info.bmiHeader.biCompression = BI_RGB;
        SetDIBitsToDevice(
            Dc, 0, 0, static_cast<DWORD>(Canvas_.Width()), static_cast<DWORD>(Canvas_.Height()), 0,
            0, 0, static_cast<UINT>(Canvas_.Height()), Canvas_.Bits(), &Info, DIB_RGB_COLORS);
    }
    EndPaint(Canvas, &Paint);
}

LRESULT CALLBACK THistoryWindowWin32::WindowProc(HWND Window, UINT Msg, WPARAM wParam,
                                                 LPARAM lParam) {
    auto* Self = SelfOf<THistoryWindowWin32>(Window, Msg, lParam);
    if (!Self || !Self->Window_) return DefWindowProcW(Window, Msg, wParam, lParam);
    LRESULT Result = 0;
    bool Done = false;
    Guarded([&] {
        Result = Self->OnWindow(Msg, wParam, lParam);
        Done = true;
    });
    return Done ? Result : DefWindowProcW(Window, Msg, wParam, lParam);
}

void THistoryWindowWin32::OnCommand(int Id, int Code) {
    if (Id == IDCANCEL) {  // Esc, through the dialog keys
        Close();
    } else if (Id == IdOf(THistoryControl::BClose) && Code == BN_CLICKED) {
        Close();
    } else if (Id == IdOf(THistoryControl::BRecord) && Code == BN_CLICKED) {
        if (Hooks_.TurnRecordingOn) Hooks_.TurnRecordingOn();
        // Turning it on may have made the folder only now.
        Watch_.reset();
        WatchFolder();
        Reload();
        SetFocus(Control(THistoryControl::PHistory));
    } else if (Id == IdOf(THistoryControl::CWords) && Code == BN_CLICKED) {
        const bool Words =
            SendMessageW(Control(THistoryControl::CWords), BM_GETCHECK, 0, 0) == BST_CHECKED;
        const TSpeedUnit Unit = Words ? TSpeedUnit::Words : TSpeedUnit::Chars;
        View_->SetSpeedUnit(Unit);
        WriteHistorySpeedUnit(Hooks_.PlacementFile, Unit);
        Changed();
    } else if (Id == IdOf(THistoryControl::CRange) && Code == CBN_SELCHANGE) {
        const auto Index = SendMessageW(Control(THistoryControl::CRange), CB_GETCURSEL, 0, 0);
        View_->SetRange(static_cast<THistoryRange>(std::clamp<LRESULT>(Index, 0, 3)));
        UpdateControls();
        ScheduleReads();
    } else if (Id == IdOf(THistoryControl::CMachine) && Code == CBN_SELCHANGE) {
        const HWND Choice = Control(THistoryControl::CMachine);
        const auto Index = SendMessageW(Choice, CB_GETCURSEL, 0, 0);
        std::wstring Name;
        if (Index > 0) {
            Name.resize(static_cast<size_t>(
                            SendMessageW(Choice, CB_GETLBTEXTLEN, static_cast<WPARAM>(Index), 0)) +
                        1);
            SendMessageW(Choice, CB_GETLBTEXT, static_cast<WPARAM>(Index),
                         reinterpret_cast<LPARAM>(Name.data()));
            Name.resize(wcslen(Name.c_str()));
        }
        View_->SetMachine(win32::Narrow(Name));
        UpdateControls();
        ScheduleReads();
    }
}

LRESULT THistoryWindowWin32::OnWindow(UINT Msg, WPARAM wParam, LPARAM lParam) {
    switch (Msg) {
        case WM_SIZE:
            if (!Controls_.empty()) Layout();
            return 0;
        case WM_GETMINMAXINFO: {
            auto* Info = reinterpret_cast<MINMAXINFO*>(lParam);
            Info->ptMinTrackSize = {Scale(HistoryWindowDesign().MinOuter.Width),
                                    Scale(HistoryWindowDesign().MinOuter.Height)};
            return 0;
        }
        case WM_CLOSE:
            Close();
            return 0;
        case WM_NEXTDLGCTL: {
            // IsDialogMessage moves the focus with this for a label's
            // mnemonic (Alt+R, Alt+Z); only a dialog's own procedure knows
            // it, and this window is not a dialog.
            const HWND Target = LOWORD(lParam) != 0
                                    ? reinterpret_cast<HWND>(wParam)
                                    : GetNextDlgTabItem(Window_, GetFocus(), wParam != 0);
            if (Target) SetFocus(Target);
            return 0;
        }
        case WM_COMMAND:
            OnCommand(LOWORD(wParam), HIWORD(wParam));
            return 0;
        case WM_DPICHANGED: {
            Dpi_ = HIWORD(wParam);
            const auto* Suggested = reinterpret_cast<const RECT*>(lParam);
            SetWindowPos(Window_, nullptr, Suggested->left, Suggested->top,
                         Suggested->right - Suggested->left, Suggested->bottom - Suggested->top,
                         SWP_NOZORDER | SWP_NOACTIVATE);
            return 0;
        }
        case ReadMessage:
            ReadPosted_ = false;
            if (IsWindowVisible(Window_) && View_->ContinueReading()) UpdateControls();
            ScheduleReads();
            return 0;
        case ReadEndMessage:
            ReadEnded();
            return 0;
        default:
            return DefWindowProcW(Window_, Msg, wParam, lParam);
    }
}

LRESULT CALLBACK THistoryWindowWin32::CanvasProc(HWND Window, UINT Msg, WPARAM wParam,
                                                 LPARAM lParam) {
    auto* Self = SelfOf<THistoryWindowWin32>(Window, Msg, lParam);
    if (!Self || !Self->View_) return DefWindowProcW(Window, Msg, wParam, lParam);
    LRESULT Result = 0;
    bool Done = false;
    Guarded([&] {
        Result = Self->OnCanvas(Window, Msg, wParam, lParam);
        Done = true;
    });
    return Done ? Result : DefWindowProcW(Window, Msg, wParam, lParam);
}

LRESULT THistoryWindowWin32::OnCanvas(HWND Canvas, UINT Msg, WPARAM wParam, LPARAM lParam) {
    switch (Msg) {
        case WM_PAINT:
            PaintCanvas();
            return 0;
        case WM_ERASEBKGND:
            return 1;  // the canvas covers every pixel
        case WM_GETDLGCODE: {
            // Arrows and Enter are the view's; Tab too while it moves between
            // the view's panels; Esc stays the window's.
            LRESULT Code = DLGC_WANTARROWS;
            const auto* Key = reinterpret_cast<const MSG*>(lParam);
            if (Key && Key->message == WM_KEYDOWN) {
                if (Key->wParam == VK_TAB && View_->TabStaysInside(GetKeyState(VK_SHIFT) < 0))
                    Code |= DLGC_WANTTAB;
                if (Key->wParam == VK_RETURN || Key->wParam == VK_SPACE ||
                    Key->wParam == VK_PRIOR || Key->wParam == VK_NEXT || Key->wParam == VK_HOME ||
                    Key->wParam == VK_END)
                    Code |= DLGC_WANTMESSAGE;
            }
            return Code;
        }
        case WM_KEYDOWN: {
            bool Handled = false;
            if (wParam == VK_TAB)
                Handled =
                    View_->Key(GetKeyState(VK_SHIFT) < 0 ? THistoryKey::BackTab : THistoryKey::Tab);
            else if (const auto Key = KeyOf(wParam))
                Handled = View_->Key(*Key);
            if (Handled) Changed();
            return 0;
        }
        case WM_SETFOCUS:
            View_->SetFocus(true, GetKeyState(VK_SHIFT) < 0 && GetKeyState(VK_TAB) < 0);
            Changed();
            return 0;
        case WM_KILLFOCUS:
            View_->SetFocus(false);
            Changed();
            return 0;
        case WM_MOUSEMOVE: {
            if (!Tracking_) {
                TRACKMOUSEEVENT Track{sizeof Track, TME_LEAVE, Canvas, 0};
                Tracking_ = TrackMouseEvent(&Track) != FALSE;
            }
            if (View_->MouseMove(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam))) Changed();
            return 0;
        }
        case WM_MOUSELEAVE:
            Tracking_ = false;
            if (View_->MouseLeave()) Changed();
            return 0;
        case WM_LBUTTONDOWN:
            SetFocus(Canvas);
            if (View_->Click(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam))) Changed();
            return 0;
        case WM_MOUSEWHEEL: {
            Wheel_ += GET_WHEEL_DELTA_WPARAM(wParam);
            const int Steps = Wheel_ / WHEEL_DELTA;
            Wheel_ -= Steps * WHEEL_DELTA;
            if (Steps != 0 && View_->Wheel(Steps)) Changed();
            return 0;
        }
        default:
            return DefWindowProcW(Canvas, Msg, wParam, lParam);
    }
}

}  // namespace clackwise
