// A window as designed, without a toolkit: its caption, place and size, and
// one row per control (kind, parent, caption, rectangle, anchors, start
// state, tab position). Each toolkit's window builds itself from such a
// table and places its controls with AnchoredBounds, so every window of the
// program is typed once and laid out alike on every platform.
//
// Rectangles are in pixels at 96 dots per inch, relative to the parent's
// client area. Captions are UTF-8.
#pragma once

#include <cstdint>
#include <span>

namespace clackwise {

struct TBounds {
    int Left = 0;
    int Top = 0;
    int Width = 0;
    int Height = 0;

    int Right() const { return Left + Width; }  // one past the last column
    int Bottom() const { return Top + Height; }
    friend bool operator==(const TBounds&, const TBounds&) = default;
};

struct TExtent {
    int Width = 0;
    int Height = 0;
    friend bool operator==(const TExtent&, const TExtent&) = default;
};

// The parent's edges a control keeps its distance to when the parent is
// resized; anchored to both sides of an axis, it stretches along it.
struct TAnchors {
    bool Left = true;
    bool Top = true;
    bool Right = false;
    bool Bottom = false;
    friend bool operator==(const TAnchors&, const TAnchors&) = default;
};

inline constexpr TAnchors AnchorLeftTop{};
inline constexpr TAnchors AnchorLeftBottom{.Left = true, .Top = false, .Bottom = true};
inline constexpr TAnchors AnchorRightBottom{
    .Left = false, .Top = false, .Right = true, .Bottom = true};
inline constexpr TAnchors AnchorAll{.Left = true, .Top = true, .Right = true, .Bottom = true};

enum class TControlKind {
    GraphPanel,       // a black panel with a sunken border, filled by a paint box
    GroupBox,         // a frame with its caption at the top
    Label,            // a caption
    NumberLabel,      // a changing number; it may grow towards its Align side's far end
    HorizontalBevel,  // a lowered line along the top edge of its rectangle
    VerticalBevel,    // a lowered line along the left edge of its rectangle
    CheckBox,
    SpinEdit,  // a number field with up and down arrows
    Button,
    ComboBox,  // a drop-down list of fixed choices
};

enum class TTextAlign { Left, Right };

struct TControlDesign {
    int Id = 0;             // unique within its window, never 0
    const char* Name = "";  // the control's name, as tools and tests find it
    TControlKind Kind = TControlKind::Label;
    int Parent = 0;  // the Id of the control it sits in; 0 for the window
    TBounds Bounds;  // in the parent's client area
    const char* Caption = "";
    TAnchors Anchors = AnchorLeftTop;
    TTextAlign Align = TTextAlign::Left;
    bool Checked = false;  // a check box's start state
    int TabOrder = 0;      // its place in the keyboard's tab order from 1; 0 for none
    int MinValue = 0;      // a spin edit's range and start value
    int MaxValue = 0;
    int Value = 0;
};

struct TWindowDesign {
    const char* Name = "";
    const char* Caption = "";
    int Left = 0;  // the window's place on the screen
    int Top = 0;
    TExtent Client;     // its client area
    TExtent MinOuter;   // the smallest outer size, where the program draws the frame
    TExtent MinClient;  // the same as a client area, where the desktop draws the frame
    std::span<const TControlDesign> Controls;

    // The row of Id; throws std::out_of_range for an Id not in the table.
    const TControlDesign& Control(int Id) const;
    // Where Id's row sits in Controls; throws as Control does.
    std::size_t IndexOf(int Id) const;
};

// The widths of a bevel's lowered line: a shadow line and a highlight line.
inline constexpr int BevelLineWidth = 2;

// The most a number label may take, as designed, in its parent: its
// rectangle widened towards the far side of its alignment (the left for a
// right-aligned number) up to the line of the nearest vertical bevel on that
// side, or the parent's edge.
TBounds NumberRoom(const TWindowDesign& Window, const TControlDesign& Number);

// A number label placed at Placed (its designed rectangle, laid out at
// LayoutDpi) whose text is TextWidth pixels wide: widened towards its room,
// as far as the text needs and the room allows.
TBounds FitNumber(const TWindowDesign& Window, const TControlDesign& Number, TBounds Placed,
                  int TextWidth, int LayoutDpi);

// Pixels at Dpi of a length designed at 96, rounded half away from zero.
int ScaleToDpi(int Value, int Dpi);
// A designed rectangle at Dpi: its edges scaled, so neighbours stay touching.
TBounds ScaleToDpi(TBounds Bounds, int Dpi);

// The smallest DPI, Dpi or above, at which every control's designed room
// (its rectangle, or a number's NumberRoom) holds what its text needs in the
// font the window has: Needed holds one extent per control, in pixels, with
// the control's own edges, boxes and margins. The window is laid out at that
// DPI; with the font it was designed for, that is the screen's DPI.
int FittingDpi(const TWindowDesign& Window, std::span<const TExtent> Needed, int Dpi);

// Where a control designed at Designed, in a parent whose client area was
// designed as DesignedParent, goes in a parent whose client area is Parent
// (all at one scale): each anchored edge keeps its distance to the same edge
// of the parent; a control anchored on both sides of an axis stretches along
// it, never below zero.
TBounds AnchoredBounds(TBounds Designed, TAnchors Anchors, TExtent DesignedParent, TExtent Parent);

// Where Control goes in the window's client area when that is Client pixels
// at Dpi: its parents' anchors applied first, then its own.
TBounds BoundsInWindow(const TWindowDesign& Window, const TControlDesign& Control, TExtent Client,
                       int Dpi);
// The same in its parent's client area, for toolkits whose controls sit in
// their group boxes.
TBounds BoundsInParent(const TWindowDesign& Window, const TControlDesign& Control, TExtent Client,
                       int Dpi);

}  // namespace clackwise
