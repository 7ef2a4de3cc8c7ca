// A window's controls in Qt Widgets, made from its design table: one factory
// for every window of the program, so that a new window needs only its table
// and its handlers. Each row becomes its widget in its parent (the window, or
// the group box it sits in) at its designed place, named as designed, with
// its caption in the user's language and its start state; only the tab stops
// take the focus, in their tab order. The widgets inherit the window's font.
#pragma once

#include <QFont>
#include <QRect>
#include <functional>
#include <vector>

#include "ui/WindowDesign.h"

class QWidget;

namespace clackwise {

// The form's font: Tahoma 8 point at 96 dpi, 11 pixels high, or the
// desktop's sans serif at that size.
QFont FormFont();

QRect ToRect(TBounds Bounds);

// The widget of a row that a window makes itself (a canvas of its own), in
// Parent; nullptr leaves the row to the factory.
using TOwnControlQt = std::function<QWidget*(const TControlDesign& Row, QWidget* Parent)>;

// One widget per row of Design, in the table's order, in Window.
std::vector<QWidget*> MakeControls(const TWindowDesign& Design, QWidget* Window,
                                   const TOwnControlQt& Own = {});

}  // namespace clackwise
