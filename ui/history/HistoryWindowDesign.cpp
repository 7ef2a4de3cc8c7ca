#include "ui/history/HistoryWindowDesign.h"

#include <array>

#include "i18n/Translate.h"
#include "ui/history/HistoryWindowView.h"

namespace clackwise {

namespace {

using enum TControlKind;
using enum THistoryControl;

constexpr TAnchors AnchorRightTop{.Left = false, .Top = true, .Right = true, .Bottom = false};
constexpr int Canvas = THistoryWindowView::PreferredWidth,
              CanvasHeight = THistoryWindowView::PreferredHeight;

// Captions are the German texts, marked for the catalogues; the windows show
// them in the user's language (Tr).
// clang-format off
const std::array<TControlDesign, 8> Controls{{
    {.Id = IdOf(LMachine), .Name = "LMachine", .Kind = Label, .Bounds = {8, 13, 56, 16},
     .Caption = TrNoop("&Rechner:")},
    {.Id = IdOf(CMachine), .Name = "CMachine", .Kind = ComboBox, .Bounds = {66, 8, 130, 24},
     .TabOrder = 1},
    {.Id = IdOf(LRange), .Name = "LRange", .Kind = Label, .Bounds = {208, 13, 66, 16},
     .Caption = TrNoop("&Zeitraum:")},
    {.Id = IdOf(CRange), .Name = "CRange", .Kind = ComboBox, .Bounds = {276, 8, 130, 24},
     .TabOrder = 2},
    {.Id = IdOf(CWords), .Name = "CWords", .Kind = CheckBox, .Bounds = {418, 10, 100, 20},
     .Caption = TrNoop("&Wörter/min"), .TabOrder = 3},
    {.Id = IdOf(PHistory), .Name = "PHistory", .Kind = GraphPanel,
     .Bounds = {8, 40, Canvas, CanvasHeight}, .Anchors = AnchorAll, .TabOrder = 4},
    {.Id = IdOf(BRecord), .Name = "BRecord", .Kind = Button, .Bounds = {Canvas - 256, 7, 170, 26},
     .Caption = TrNoop("Aufzeichnung &einschalten"), .Anchors = AnchorRightTop, .TabOrder = 5},
    {.Id = IdOf(BClose), .Name = "BClose", .Kind = Button, .Bounds = {Canvas - 78, 7, 86, 26},
     .Caption = TrNoop("&Schließen"), .Anchors = AnchorRightTop, .TabOrder = 6},
}};
// clang-format on

const TWindowDesign Design{
    .Name = "HistoryForm",
    .Caption = TrNoop("Clackwise – Verlauf"),
    .Left = 120,
    .Top = 80,
    .Client = {Canvas + 16, CanvasHeight + 48},
    .MinOuter = {560, 420},
    .MinClient = {540, 380},
    .Controls = Controls,
};

}  // namespace

const TWindowDesign& HistoryWindowDesign() {
    return Design;
}

const TControlDesign& HistoryWindowControl(THistoryControl Control) {
    return Design.Control(IdOf(Control));
}

}  // namespace clackwise
