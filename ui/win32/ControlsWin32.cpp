#include "ui/win32/ControlsWin32.h"

#include <commctrl.h>

#include <algorithm>
#include <limits>
#include <numeric>
#include <stdexcept>
#include <string>

#include "i18n/Translate.h"
#include "platform/win32/TextWin32.h"

namespace clackwise {

namespace {

// The order the rows are made in: Windows tabs in creation order.
std::vector<std::size_t> CreationOrder(const TWindowDesign& Design, bool TableOrder) {
    std::vector<std::size_t> Order(Design.Controls.size());
    std::iota(Order.begin(), Order.end(), std::size_t{0});
    if (TableOrder) return Order;
    const auto Rank = [&](std::size_t Row) {
        const int Tab = Design.Controls[Row].TabOrder;
        return Tab > 0 ? Tab : std::numeric_limits<int>::max();
    };
    std::stable_sort(Order.begin(), Order.end(), [&](std::size_t Before, std::size_t After) {
        return Rank(Before) < Rank(After);
    });
    return Order;
}

// A row's window class, styles and text, apart from its tab stop.
struct TControlShape {
    const wchar_t* Class = WC_STATICW;
    DWORD Style = 0;
    DWORD ExStyle = 0;
    std::wstring Text;
};

TControlShape ShapeOf(const TControlDesign& Row, const TControlOptions& Options) {
    TControlShape Shape{WC_STATICW, 0, 0, win32::Widen(Tr(Row.Caption))};
    switch (Row.Kind) {
        case TControlKind::GraphPanel:
            if (Options.PanelClass != nullptr) Shape.Class = Options.PanelClass;
            Shape.ExStyle = Options.PanelExStyle;
            break;
        case TControlKind::GroupBox:
            Shape.Class = WC_BUTTONW;
            Shape.Style = BS_GROUPBOX | WS_CLIPSIBLINGS;
            break;
        case TControlKind::Label:
        case TControlKind::NumberLabel:
            if (Row.Align == TTextAlign::Right)
                Shape.Style = SS_RIGHT;
            else
                // One line: a word the font makes wider never wraps out of sight.
                Shape.Style = Options.Mnemonics ? SS_LEFT : SS_LEFTNOWORDWRAP;
            if (!Options.Mnemonics) Shape.Style |= SS_NOPREFIX;
            break;
        case TControlKind::HorizontalBevel:
        case TControlKind::VerticalBevel:
            break;  // never made: the group box draws them
        case TControlKind::CheckBox:
            Shape.Class = WC_BUTTONW;
            Shape.Style = BS_AUTOCHECKBOX;
            break;
        case TControlKind::SpinEdit:
            Shape.Class = WC_EDITW;
            Shape.Style = ES_AUTOHSCROLL;
            Shape.ExStyle = WS_EX_CLIENTEDGE;
            Shape.Text = std::to_wstring(Row.Value);
            break;
        case TControlKind::Button:
            Shape.Class = WC_BUTTONW;
            Shape.Style = BS_PUSHBUTTON;
            break;
        case TControlKind::ComboBox:
            Shape.Class = WC_COMBOBOXW;
            Shape.Style = CBS_DROPDOWNLIST | WS_VSCROLL;
            break;
    }
    return Shape;
}

HWND Check(HWND Control) {
    if (Control == nullptr) throw std::runtime_error("Cannot create the window's controls");
    return Control;
}

// The up-down control of a spin edit, its buddy the edit field.
HWND MakeArrows(const TControlDesign& Row, HWND Edit, HWND Window) {
    HWND Arrows = Check(
        CreateWindowExW(0, UPDOWN_CLASSW, L"",
                        WS_CHILD | WS_VISIBLE | UDS_ARROWKEYS | UDS_SETBUDDYINT | UDS_NOTHOUSANDS,
                        0, 0, 0, 0, Window, nullptr, GetModuleHandleW(nullptr), nullptr));
    SendMessageW(Arrows, UDM_SETBUDDY, reinterpret_cast<WPARAM>(Edit), 0);
    SendMessageW(Arrows, UDM_SETRANGE32, Row.MinValue, Row.MaxValue);
    SendMessageW(Arrows, UDM_SETPOS32, 0, Row.Value);
    return Arrows;
}

}  // namespace

TControlsWin32 MakeControls(const TWindowDesign& Design, HWND Window,
                            const TControlOptions& Options) {
    TControlsWin32 Made;
    Made.Controls.assign(Design.Controls.size(), nullptr);
    Made.Arrows.assign(Design.Controls.size(), nullptr);
    const TControlDesign* PreviousStop = nullptr;
    for (std::size_t Index : CreationOrder(Design, Options.Mnemonics)) {
        const TControlDesign& Row = Design.Controls[Index];
        if (Row.Kind == TControlKind::HorizontalBevel || Row.Kind == TControlKind::VerticalBevel)
            continue;  // drawn by the group box
        TControlShape Shape = ShapeOf(Row, Options);
        Shape.Style |= WS_CHILD | WS_VISIBLE;
        if (Row.TabOrder > 0) {
            Shape.Style |= WS_TABSTOP;
            if (!Options.Mnemonics &&
                (PreviousStop == nullptr || Row.Parent == 0 || Row.Parent != PreviousStop->Parent))
                Shape.Style |= WS_GROUP;
            PreviousStop = &Row;
        }
        HWND Control = Check(CreateWindowExW(
            Shape.ExStyle, Shape.Class, Shape.Text.c_str(), Shape.Style, 0, 0, 0, 0, Window,
            reinterpret_cast<HMENU>(static_cast<INT_PTR>(Row.Id)), GetModuleHandleW(nullptr),
            Row.Kind == TControlKind::GraphPanel ? Options.PanelParam : nullptr));
        Made.Controls[Index] = Control;
        if (Options.Font != nullptr)
            SendMessageW(Control, WM_SETFONT, reinterpret_cast<WPARAM>(Options.Font), FALSE);
        if (Row.Kind == TControlKind::CheckBox && Row.Checked)
            SendMessageW(Control, BM_SETCHECK, BST_CHECKED, 0);
        if (Row.Kind == TControlKind::SpinEdit)
            Made.Arrows[Index] = MakeArrows(Row, Control, Window);
    }
    return Made;
}

}  // namespace clackwise
