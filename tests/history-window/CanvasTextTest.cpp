#include <gtest/gtest.h>

#include <climits>

#include "platform/Canvas.h"
#include "tests/support/BlockFont.h"

namespace clackwise {
namespace {

constexpr TColor Black = Rgb(0, 0, 0), Blue = Rgb(0, 114, 178);

int CountOf(const TCanvas& C, TColor Colour) {
    int N = 0;
    for (int Y = 0; Y < C.Height(); ++Y)
        for (int X = 0; X < C.Width(); ++X) N += C.Pixel(X, Y) == Colour;
    return N;
}

TEST(Canvas, FilledRectanglesAreClippedToTheCanvas) {
    struct TCase {
        int X, Y, W, H, Filled;
    };
    const TCase Cases[] = {
        {2, 3, 4, 5, 20},
        {-2, -2, 4, 4, 4},
        {8, 8, 10, 10, 4},
        {0, 0, 0, 5, 0},
        {0, 0, -3, 5, 0},
        {10, 0, 5, 5, 0},
        {-100, 0, 50, 5, 0},
        {INT_MAX - 1, 0, INT_MAX, 5, 0},
        {INT_MIN, INT_MIN, INT_MAX, INT_MAX, 0},
        {-5, -5, 100, 100, 100},
    };
    for (const TCase& T : Cases) {
        SCOPED_TRACE(testing::Message() << T.X << "," << T.Y << " " << T.W << "x" << T.H);
        TCanvas C;
        C.Reset(10, 10, Black);
        C.FillRect(T.X, T.Y, T.W, T.H, Blue);
        EXPECT_EQ(CountOf(C, Blue), T.Filled);
    }
    TCanvas C;
    C.Reset(10, 10, Black);
    C.FillRect(2, 3, 4, 5, Blue);
    EXPECT_EQ(C.Pixel(2, 3), Blue);
    EXPECT_EQ(C.Pixel(5, 7), Blue);
    EXPECT_EQ(C.Pixel(6, 7), Black);
    EXPECT_EQ(C.Pixel(5, 8), Black);
}

TEST(Canvas, TextGoesThroughTheFontSetAndWithoutOneDrawsNothing) {
    TCanvas C;
    C.Reset(40, 20, Black);
    C.WriteText(0, 0, "Tag");
    EXPECT_EQ(CountOf(C, Rgb(255, 255, 255)), 0);
    EXPECT_EQ(C.TextWidth("Tag"), 0);
    EXPECT_EQ(C.TextHeight(), 0);

    test::TBlockFont Font;
    C.SetFont(&Font);
    C.SetTextColor(Blue);
    EXPECT_EQ(C.TextWidth("Mär"), 18);  // three characters in UTF-8
    EXPECT_EQ(C.TextHeight(), 10);
    C.WriteText(1, 1, "a b");
    EXPECT_EQ(CountOf(C, Blue), 2 * 4 * 7);
    EXPECT_EQ(C.Pixel(2, 3), Blue);
    // Off the canvas: clipped, never written outside.
    C.WriteText(-3, 15, "xyz");
    C.WriteText(38, -5, "xyz");
    TCanvas Empty;
    Empty.SetFont(&Font);
    Empty.WriteText(0, 0, "x");
}

}  // namespace
}  // namespace clackwise
