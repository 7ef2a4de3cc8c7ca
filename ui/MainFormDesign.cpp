#include "ui/MainFormDesign.h"

#include <array>

#include "i18n/Translate.h"

namespace clackwise {

namespace {

using enum TControlKind;
using enum TMainControl;

constexpr int Window = 0;
constexpr TTextAlign Right = TTextAlign::Right;

// One control a row, as a table reads. Captions are the German texts, marked
// for the catalogues; the views show them in the user's language (Tr).
// clang-format off
const std::array<TControlDesign, 23> Controls{{
    {.Id = IdOf(PBox), .Name = "PBox", .Kind = GraphPanel, .Parent = Window,
     .Bounds = {4, 4, 333, 125}, .Anchors = AnchorAll, .TabOrder = 6},
    {.Id = IdOf(GAverages), .Name = "GAverages", .Kind = GroupBox, .Parent = Window,
     .Bounds = {4, 136, 185, 93}, .Caption = TrNoop("Gleitender Durchschnitt (chars/min)"),
     .Anchors = AnchorLeftBottom},
    {.Id = IdOf(LC), .Name = "LC", .Kind = Label, .Parent = IdOf(GAverages),
     .Bounds = {26, 20, 40, 13}, .Caption = TrNoop("Intervall")},
    {.Id = IdOf(LA), .Name = "LA", .Kind = Label, .Parent = IdOf(GAverages),
     .Bounds = {104, 20, 25, 13}, .Caption = TrNoop("Mom"), .Align = Right},
    {.Id = IdOf(LM), .Name = "LM", .Kind = Label, .Parent = IdOf(GAverages),
     .Bounds = {144, 20, 25, 13}, .Caption = TrNoop("Max"), .Align = Right},
    {.Id = IdOf(Bevel1), .Name = "Bevel1", .Kind = HorizontalBevel, .Parent = IdOf(GAverages),
     .Bounds = {24, 36, 153, 9}},
    {.Id = IdOf(Bevel2), .Name = "Bevel2", .Kind = VerticalBevel, .Parent = IdOf(GAverages),
     .Bounds = {96, 20, 9, 65}},
    {.Id = IdOf(Bevel3), .Name = "Bevel3", .Kind = VerticalBevel, .Parent = IdOf(GAverages),
     .Bounds = {136, 20, 9, 65}},
    {.Id = IdOf(C01), .Name = "C01", .Kind = CheckBox, .Parent = IdOf(GAverages),
     .Bounds = {8, 39, 57, 17}, .Caption = TrNoop("1 sec"), .Checked = false, .TabOrder = 2},
    {.Id = IdOf(C10), .Name = "C10", .Kind = CheckBox, .Parent = IdOf(GAverages),
     .Bounds = {8, 55, 57, 17}, .Caption = TrNoop("10 sec"), .Checked = true, .TabOrder = 3},
    {.Id = IdOf(C60), .Name = "C60", .Kind = CheckBox, .Parent = IdOf(GAverages),
     .Bounds = {8, 71, 57, 17}, .Caption = TrNoop("1 min"), .Checked = true, .TabOrder = 4},
    {.Id = IdOf(A01), .Name = "A01", .Kind = NumberLabel, .Parent = IdOf(GAverages),
     .Bounds = {104, 40, 25, 13}, .Caption = "0", .Align = Right},
    {.Id = IdOf(A10), .Name = "A10", .Kind = NumberLabel, .Parent = IdOf(GAverages),
     .Bounds = {104, 56, 25, 13}, .Caption = "0", .Align = Right},
    {.Id = IdOf(A60), .Name = "A60", .Kind = NumberLabel, .Parent = IdOf(GAverages),
     .Bounds = {104, 72, 25, 13}, .Caption = "0", .Align = Right},
    {.Id = IdOf(M01), .Name = "M01", .Kind = NumberLabel, .Parent = IdOf(GAverages),
     .Bounds = {144, 40, 25, 13}, .Caption = "0", .Align = Right},
    {.Id = IdOf(M10), .Name = "M10", .Kind = NumberLabel, .Parent = IdOf(GAverages),
     .Bounds = {144, 56, 25, 13}, .Caption = "0", .Align = Right},
    {.Id = IdOf(M60), .Name = "M60", .Kind = NumberLabel, .Parent = IdOf(GAverages),
     .Bounds = {144, 72, 25, 13}, .Caption = "0", .Align = Right},
    {.Id = IdOf(CIgnoreModifiers), .Name = "CIgnoreModifiers", .Kind = CheckBox, .Parent = Window,
     .Bounds = {196, 136, 145, 17}, .Caption = TrNoop("Shift, Alt, Strg ignorieren"),
     .Anchors = AnchorLeftBottom, .Checked = true, .TabOrder = 1},
    {.Id = IdOf(LZoom), .Name = "LZoom", .Kind = Label, .Parent = Window,
     .Bounds = {198, 177, 26, 13}, .Caption = TrNoop("Zoom"), .Anchors = AnchorLeftBottom},
    {.Id = IdOf(CZoom), .Name = "CZoom", .Kind = SpinEdit, .Parent = Window,
     .Bounds = {228, 174, 35, 22}, .Anchors = AnchorLeftBottom, .TabOrder = 7,
     .MinValue = 1, .MaxValue = 10, .Value = 2},
    {.Id = IdOf(BMinimize), .Name = "BMinimize", .Kind = Button, .Parent = Window,
     .Bounds = {270, 172, 67, 25}, .Caption = TrNoop("Minimieren"), .Anchors = AnchorRightBottom,
     .TabOrder = 8},
    {.Id = IdOf(BReset), .Name = "BReset", .Kind = Button, .Parent = Window,
     .Bounds = {196, 204, 67, 25}, .Caption = TrNoop("Reset"), .Anchors = AnchorLeftBottom,
     .TabOrder = 5},
    {.Id = IdOf(BClose), .Name = "BClose", .Kind = Button, .Parent = Window,
     .Bounds = {270, 204, 67, 25}, .Caption = TrNoop("Schließen"), .Anchors = AnchorRightBottom,
     .TabOrder = 9},
}};
// clang-format on

const TWindowDesign Design{
    .Name = "MainForm",
    .Caption = "Clackwise",
    .Left = 155,
    .Top = 87,
    .Client = {341, 233},
    .MinOuter = {349, 127},
    .MinClient = {341, 100},
    .Controls = Controls,
};

}  // namespace

TMainControl ControlOf(TFormLabel Label) {
    switch (Label) {
        case TFormLabel::A01:
            return A01;
        case TFormLabel::A10:
            return A10;
        case TFormLabel::A60:
            return A60;
        case TFormLabel::M01:
            return M01;
        case TFormLabel::M10:
            return M10;
        case TFormLabel::M60:
            return M60;
    }
    return A01;
}

TMainControl ControlOf(TFormCheck Check) {
    switch (Check) {
        case TFormCheck::C01:
            return C01;
        case TFormCheck::C10:
            return C10;
        case TFormCheck::C60:
            return C60;
        case TFormCheck::CIgnoreModifiers:
            return CIgnoreModifiers;
    }
    return C01;
}

const TWindowDesign& MainFormDesign() {
    return Design;
}

const TControlDesign& MainFormControl(TMainControl Control) {
    return Design.Control(IdOf(Control));
}

}  // namespace clackwise
