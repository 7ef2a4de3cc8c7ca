#include "ui/WindowDesign.h"

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <string>

namespace clackwise {

namespace {

// The control's designed rectangle in the window's client area.
TBounds DesignedInWindow(const TWindowDesign& Window, const TControlDesign& Control) {
    TBounds Bounds = Control.Bounds;
    for (int Parent = Control.Parent; Parent != 0;) {
        const TControlDesign& Row = Window.Control(Parent);
        Bounds.Left += Row.Bounds.Left;
        Bounds.Top += Row.Bounds.Top;
        Parent = Row.Parent;
    }
    return Bounds;
}

}  // namespace

const TControlDesign& TWindowDesign::Control(int Id) const {
    return Controls[IndexOf(Id)];
}

std::size_t TWindowDesign::IndexOf(int Id) const {
    const auto Found = std::find_if(Controls.begin(), Controls.end(),
                                    [Id](const TControlDesign& Row) { return Row.Id == Id; });
    if (Found == Controls.end())
        throw std::out_of_range(std::string("no control ") + std::to_string(Id) + " in " + Name);
    return static_cast<std::size_t>(Found - Controls.begin());
}

TBounds NumberRoom(const TWindowDesign& Window, const TControlDesign& Number) {
    const TBounds Own = Number.Bounds;
    const bool GrowsLeft = Number.Align == TTextAlign::Right;
    int Left = GrowsLeft ? 0 : Own.Left;
    int Right = Own.Right();
    if (!GrowsLeft)
        Right =
            Number.Parent == 0 ? Window.Client.Width : Window.Control(Number.Parent).Bounds.Width;
    for (const TControlDesign& Row : Window.Controls) {
        if (Row.Parent != Number.Parent || Row.Kind != TControlKind::VerticalBevel) continue;
        const TBounds Line = Row.Bounds;
        if (Line.Top >= Own.Bottom() || Line.Bottom() <= Own.Top) continue;  // not beside it
        if (GrowsLeft && Line.Left < Own.Left) Left = std::max(Left, Line.Left + BevelLineWidth);
        if (!GrowsLeft && Line.Left >= Own.Right()) Right = std::min(Right, Line.Left);
    }
    return {Left, Own.Top, Right - Left, Own.Height};
}

int ScaleToDpi(int Value, int Dpi) {
    const int64_t Product = int64_t{Value} * Dpi;
    const int64_t Half = Product >= 0 ? 48 : -48;
    return static_cast<int>((Product + Half) / 96);
}

TBounds ScaleToDpi(TBounds Bounds, int Dpi) {
    const int Left = ScaleToDpi(Bounds.Left, Dpi);
    const int Top = ScaleToDpi(Bounds.Top, Dpi);
    return {Left, Top, ScaleToDpi(Bounds.Right(), Dpi) - Left,
            ScaleToDpi(Bounds.Bottom(), Dpi) - Top};
}

TBounds FitNumber(const TWindowDesign& Window, const TControlDesign& Number, TBounds Placed,
                  int TextWidth, int LayoutDpi) {
    if (TextWidth <= Placed.Width) return Placed;
    const TBounds Designed = ScaleToDpi(Number.Bounds, LayoutDpi);
    const TBounds Room = ScaleToDpi(NumberRoom(Window, Number), LayoutDpi);
    TBounds Fitted = Placed;
    if (Number.Align == TTextAlign::Right) {
        const int RoomLeft = Placed.Left - (Designed.Left - Room.Left);
        Fitted.Left = std::max(RoomLeft, Placed.Right() - TextWidth);
        Fitted.Width = Placed.Right() - Fitted.Left;
    } else {
        Fitted.Width = std::min(Room.Width, TextWidth);
    }
    return Fitted;
}

int FittingDpi(const TWindowDesign& Window, std::span<const TExtent> Needed, int Dpi) {
    const auto Fits = [&](int LayoutDpi) {
        for (std::size_t I = 0; I < Window.Controls.size() && I < Needed.size(); ++I) {
            const TControlDesign& Row = Window.Controls[I];
            const TBounds Room = ScaleToDpi(
                Row.Kind == TControlKind::NumberLabel ? NumberRoom(Window, Row) : Row.Bounds,
                LayoutDpi);
            if (Room.Width < Needed[I].Width || Room.Height < Needed[I].Height) return false;
        }
        return true;
    };
    // Four times the screen's DPI is more than any font asks for; beyond it,
    // cut rather than a window larger than the screen.
    for (int LayoutDpi = Dpi; LayoutDpi < 4 * Dpi; ++LayoutDpi)
        if (Fits(LayoutDpi)) return LayoutDpi;
    return 4 * Dpi;
}

TBounds AnchoredBounds(TBounds Designed, TAnchors Anchors, TExtent DesignedParent, TExtent Parent) {
    const int GrowX = Parent.Width - DesignedParent.Width;
    const int GrowY = Parent.Height - DesignedParent.Height;
    TBounds Bounds = Designed;
    if (Anchors.Right) {
        if (Anchors.Left)
            Bounds.Width = std::max(0, Designed.Width + GrowX);
        else
            Bounds.Left += GrowX;
    }
    if (Anchors.Bottom) {
        if (Anchors.Top)
            Bounds.Height = std::max(0, Designed.Height + GrowY);
        else
            Bounds.Top += GrowY;
    }
    return Bounds;
}

TBounds BoundsInWindow(const TWindowDesign& Window, const TControlDesign& Control, TExtent Client,
                       int Dpi) {
    const TBounds Scaled = ScaleToDpi(DesignedInWindow(Window, Control), Dpi);
    if (Control.Parent == 0) {
        const TExtent Designed{ScaleToDpi(Window.Client.Width, Dpi),
                               ScaleToDpi(Window.Client.Height, Dpi)};
        return AnchoredBounds(Scaled, Control.Anchors, Designed, Client);
    }
    // Inside its parent as the parent now is.
    const TControlDesign& ParentRow = Window.Control(Control.Parent);
    const TBounds ParentDesigned = ScaleToDpi(DesignedInWindow(Window, ParentRow), Dpi);
    const TBounds ParentNow = BoundsInWindow(Window, ParentRow, Client, Dpi);
    const TBounds Inside{Scaled.Left - ParentDesigned.Left, Scaled.Top - ParentDesigned.Top,
                         Scaled.Width, Scaled.Height};
    TBounds Bounds =
        AnchoredBounds(Inside, Control.Anchors, {ParentDesigned.Width, ParentDesigned.Height},
                       {ParentNow.Width, ParentNow.Height});
    Bounds.Left += ParentNow.Left;
    Bounds.Top += ParentNow.Top;
    return Bounds;
}

TBounds BoundsInParent(const TWindowDesign& Window, const TControlDesign& Control, TExtent Client,
                       int Dpi) {
    TBounds Bounds = BoundsInWindow(Window, Control, Client, Dpi);
    if (Control.Parent != 0) {
        const TBounds Parent = BoundsInWindow(Window, Window.Control(Control.Parent), Client, Dpi);
        Bounds.Left -= Parent.Left;
        Bounds.Top -= Parent.Top;
    }
    return Bounds;
}

}  // namespace clackwise
