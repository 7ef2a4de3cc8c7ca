// The platform's own font on the canvas: Qt's on Linux (with a display), GDI
// under Wine.
#include <gtest/gtest.h>

#include <memory>

#include "platform/Canvas.h"
#include "platform/CanvasFont.h"

namespace clackwise {
namespace {

constexpr TColor Black = Rgb(0, 0, 0);

struct TLit {
    int Count = 0, Left = 1 << 20, Top = 1 << 20, Right = -1, Bottom = -1;
    bool Opaque = true;
};

TLit LitOf(const TCanvas& C) {
    TLit L;
    for (int Y = 0; Y < C.Height(); ++Y)
        for (int X = 0; X < C.Width(); ++X) {
            const TColor P = C.Pixel(X, Y);
            L.Opaque = L.Opaque && (P >> 24) == 0xff;
            if ((P & 0xffffff) == 0) continue;
            ++L.Count;
            L.Left = std::min(L.Left, X);
            L.Right = std::max(L.Right, X);
            L.Top = std::min(L.Top, Y);
            L.Bottom = std::max(L.Bottom, Y);
        }
    return L;
}

TEST(CanvasFont, ThePlatformsFontDrawsTextInsideItsMeasuredBox) {
    const std::unique_ptr<TCanvasFont> Font = MakeCanvasFont(13);
    ASSERT_GT(Font->Height(), 8);
    ASSERT_LT(Font->Height(), 30);
    const int Width = Font->Width("Verlauf März");
    EXPECT_GT(Width, 40);
    EXPECT_GT(Font->Width("Verlauf MärzVerlauf März"), Width * 3 / 2);
    EXPECT_EQ(Font->Width(""), 0);

    TCanvas C;
    C.Reset(200, 40, Black);
    C.SetFont(Font.get());
    C.SetTextColor(Rgb(255, 255, 255));
    C.WriteText(20, 10, "Verlauf März");
    const TLit L = LitOf(C);
    EXPECT_GT(L.Count, 40);
    EXPECT_TRUE(L.Opaque);
    // Inside the box, give a pixel of overhang on each side.
    EXPECT_GE(L.Left, 19);
    EXPECT_LE(L.Right, 20 + Width + 1);
    EXPECT_GE(L.Top, 10);
    EXPECT_LT(L.Bottom, 10 + Font->Height());
    // The full colour is reached somewhere (not only antialiased edges).
    bool Full = false;
    for (int Y = 0; Y < C.Height(); ++Y)
        for (int X = 0; X < C.Width(); ++X) Full = Full || C.Pixel(X, Y) == Rgb(255, 255, 255);
    EXPECT_TRUE(Full);
}

TEST(CanvasFont, TextAtTheEdgesIsClippedAndAnEmptyCanvasIsLeftAlone) {
    const std::unique_ptr<TCanvasFont> Font = MakeCanvasFont(13, /*Bold=*/true);
    TCanvas C;
    C.Reset(30, 12, Black);
    C.SetFont(Font.get());
    C.WriteText(-15, -6, "Verlauf");
    C.WriteText(25, 8, "Verlauf");
    EXPECT_TRUE(LitOf(C).Opaque);
    EXPECT_GT(LitOf(C).Count, 0);
    TCanvas Empty;
    Empty.SetFont(Font.get());
    Empty.WriteText(0, 0, "Verlauf");
    EXPECT_EQ(Empty.Bits(), nullptr);
}

}  // namespace
}  // namespace clackwise
