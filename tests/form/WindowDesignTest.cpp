// The design table and the layout both windows place their controls with:
// anchors, nesting, scaling to the screen's DPI, and the room a number may
// grow into.
#include <gtest/gtest.h>

#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "ui/MainFormDesign.h"
#include "ui/WindowDesign.h"

namespace clackwise {

void PrintTo(const TBounds& Bounds, std::ostream* Out) {
    *Out << Bounds.Left << ", " << Bounds.Top << ", " << Bounds.Width << " x " << Bounds.Height;
}

namespace {

TEST(WindowDesign, AnchoredEdgesKeepTheirDistanceAndBothSidesStretch) {
    const TBounds Designed{10, 20, 30, 40};
    const TExtent Parent{100, 100};
    const struct {
        TAnchors Anchors;
        TExtent Now;
        TBounds Expected;
    } Cases[] = {
        {AnchorLeftTop, {150, 170}, {10, 20, 30, 40}},
        {AnchorLeftBottom, {150, 170}, {10, 90, 30, 40}},
        {AnchorRightBottom, {150, 170}, {60, 90, 30, 40}},
        {AnchorAll, {150, 170}, {10, 20, 80, 110}},
        {AnchorAll, {50, 40}, {10, 20, 0, 0}},  // never below zero
        {AnchorRightBottom, {50, 40}, {-40, -40, 30, 40}},
    };
    for (const auto& Case : Cases)
        EXPECT_EQ(AnchoredBounds(Designed, Case.Anchors, Parent, Case.Now), Case.Expected)
            << Case.Now.Width << " x " << Case.Now.Height;
}

TEST(WindowDesign, ControlsInAGroupBoxMoveWithItAndScaleWithTheDpi) {
    const TWindowDesign& Design = MainFormDesign();
    const TControlDesign& A01 = MainFormControl(TMainControl::A01);
    // The group box is anchored to the bottom: 50 pixels higher, 50 lower.
    EXPECT_EQ(BoundsInWindow(Design, A01, {341, 283}, 96), (TBounds{108, 226, 25, 13}));
    EXPECT_EQ(BoundsInParent(Design, A01, {341, 283}, 96), (TBounds{104, 40, 25, 13}));
    // At 144 DPI every designed edge is one and a half times as far.
    EXPECT_EQ(BoundsInWindow(Design, A01, {512, 350}, 144), (TBounds{162, 264, 38, 20}));
    EXPECT_EQ(BoundsInWindow(Design, MainFormControl(TMainControl::BClose), {512, 350}, 144),
              (TBounds{405, 306, 101, 38}));
    EXPECT_EQ(ScaleToDpi(-3, 144), -5);  // rounded away from zero, as MulDiv does
    EXPECT_EQ(ScaleToDpi(13, 120), 16);
}

TEST(WindowDesign, ARightAlignedNumberMayGrowLeftUpToTheBevelsLine) {
    const TWindowDesign& Design = MainFormDesign();
    EXPECT_EQ(NumberRoom(Design, MainFormControl(TMainControl::A01)), (TBounds{98, 40, 31, 13}));
    EXPECT_EQ(NumberRoom(Design, MainFormControl(TMainControl::M60)), (TBounds{138, 72, 31, 13}));
}

TEST(WindowDesign, AFiveDigitNumberWidensItsLabelUpToTheBevelAndNoFurther) {
    const TWindowDesign& Design = MainFormDesign();
    const TControlDesign& M01 = MainFormControl(TMainControl::M01);
    const TBounds Placed{148, 176, 25, 13};  // in the window, at 96 DPI
    EXPECT_EQ(FitNumber(Design, M01, Placed, 20, 96), Placed);
    EXPECT_EQ(FitNumber(Design, M01, Placed, 30, 96), (TBounds{143, 176, 30, 13}));
    EXPECT_EQ(FitNumber(Design, M01, Placed, 60, 96), (TBounds{142, 176, 31, 13}));
    // At 144 DPI the room to the bevel's line is 1.5 times as wide.
    EXPECT_EQ(FitNumber(Design, M01, {222, 264, 38, 20}, 60, 144), (TBounds{213, 264, 47, 20}));
}

TEST(WindowDesign, TheLayoutGrowsJustEnoughForTheWidestText) {
    const TWindowDesign& Design = MainFormDesign();
    std::vector<TExtent> Needs(Design.Controls.size());
    EXPECT_EQ(FittingDpi(Design, Needs, 96), 96) << "nothing needed: the screen's DPI";
    EXPECT_EQ(FittingDpi(Design, Needs, 144), 144);
    // The graph panel's 333 pixels asked to hold 366: ten per cent more.
    Needs[Design.IndexOf(IdOf(TMainControl::PBox))] = {366, 0};
    EXPECT_EQ(FittingDpi(Design, Needs, 96), 106);
    // Five digits in the number column need its room up to the bevel, not
    // just the label: 31 pixels hold 31.
    Needs.assign(Design.Controls.size(), {});
    Needs[Design.IndexOf(IdOf(TMainControl::A01))] = {31, 13};
    EXPECT_EQ(FittingDpi(Design, Needs, 96), 96);
    Needs[Design.IndexOf(IdOf(TMainControl::A01))] = {31, 14};
    // 14 of 13 pixels high: its edges at 40 and 53 are 40 and 54 at 97 DPI.
    EXPECT_EQ(FittingDpi(Design, Needs, 96), 97);
}

TEST(WindowDesign, TheMainFormHasNineTabStopsAndUniqueNames) {
    const TWindowDesign& Design = MainFormDesign();
    std::set<int> Ids, Stops;
    std::set<std::string> Names;
    for (const TControlDesign& Row : Design.Controls) {
        EXPECT_TRUE(Ids.insert(Row.Id).second) << Row.Name;
        EXPECT_TRUE(Names.insert(Row.Name).second) << Row.Name;
        if (Row.Parent != 0) {
            EXPECT_LT(Design.IndexOf(Row.Parent), Design.IndexOf(Row.Id)) << Row.Name;
        }
        if (Row.TabOrder > 0) {
            EXPECT_TRUE(Stops.insert(Row.TabOrder).second) << Row.Name;
        }
    }
    EXPECT_EQ(Stops, (std::set<int>{1, 2, 3, 4, 5, 6, 7, 8, 9}));
    EXPECT_THROW(Design.Control(4711), std::out_of_range);
}

}  // namespace
}  // namespace clackwise
