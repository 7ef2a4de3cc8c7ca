#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <random>
#include <set>
#include <utility>

#include "platform/Canvas.h"

namespace clackwise {
namespace {

using Pixel = std::pair<int, int>;  // x, y
using PixelSet = std::set<Pixel>;

constexpr TColor Black = Rgb(0, 0, 0);
constexpr int32_t Min32 = std::numeric_limits<int32_t>::min();
constexpr int32_t Max32 = std::numeric_limits<int32_t>::max();

PixelSet Lit(const TCanvas& Canvas) {
    PixelSet S;
    for (int Y = 0; Y < Canvas.Height(); ++Y)
        for (int X = 0; X < Canvas.Width(); ++X)
            if (Canvas.Pixel(X, Y) != Black) S.insert({X, Y});
    return S;
}

PixelSet Draw(int W, int H, int32_t X0, int32_t Y0, int32_t X1, int32_t Y1) {
    TCanvas C;
    C.Reset(W, H, Black);
    C.SetPenColor(255, 255, 255);
    C.MoveTo(X0, Y0);
    C.LineTo(X1, Y1);
    return Lit(C);
}

// The line rule written out pixel by pixel, in exact 128-bit arithmetic: for
// every column (or row) of the buffer on the longer axis, the step t that lies
// there and the minor coordinate nearest the ideal line, ties towards the start.
PixelSet Expected(int W, int H, int32_t X0, int32_t Y0, int32_t X1, int32_t Y1) {
    using I = __int128;
    const I Dx = I{X1} - X0, Dy = I{Y1} - Y0;
    const I Adx = Dx < 0 ? -Dx : Dx, Ady = Dy < 0 ? -Dy : Dy;
    const bool XMajor = Adx >= Ady;
    const I DMaj = XMajor ? Adx : Ady, DMin = XMajor ? Ady : Adx;
    const I M0 = XMajor ? X0 : Y0, N0 = XMajor ? Y0 : X0;
    const I MajStep = (XMajor ? Dx : Dy) > 0 ? 1 : -1;
    const I MinStep = (XMajor ? Dy : Dx) >= 0 ? 1 : -1;
    const int MajSize = XMajor ? W : H, MinSize = XMajor ? H : W;
    PixelSet S;
    if (DMaj == 0) return S;
    for (int M = 0; M < MajSize; ++M) {
        const I T = (M - M0) * MajStep;
        if (T < 0 || T >= DMaj) continue;
        const I K = (2 * T * DMin + DMaj - 1) / (2 * DMaj);
        const I N = N0 + MinStep * K;
        if (N < 0 || N >= MinSize) continue;
        S.insert(XMajor ? Pixel{M, static_cast<int>(N)} : Pixel{static_cast<int>(N), M});
    }
    return S;
}

TEST(Canvas, ResetFillsAndKeepsTheBufferWhileTheSizeStays) {
    TCanvas C;
    C.Reset(7, 5, Rgb(1, 2, 3));
    ASSERT_EQ(C.Width(), 7);
    ASSERT_EQ(C.Height(), 5);
    C.SetPenColor(200, 100, 50);
    C.MoveTo(0, 2);
    C.LineTo(7, 2);
    const TColor* Buffer = C.Bits();

    C.Reset(7, 5, Rgb(9, 8, 7));
    EXPECT_EQ(C.Bits(), Buffer);
    for (int Y = 0; Y < 5; ++Y)
        for (int X = 0; X < 7; ++X) ASSERT_EQ(C.Pixel(X, Y), Rgb(9, 8, 7)) << X << "," << Y;

    // Every pixel of a new size, a single row and a single column too.
    for (const auto& [w, h] :
         {std::pair{8, 5}, std::pair{1, 3}, std::pair{3, 1}, std::pair{9, 6}}) {
        C.Reset(w, h, Rgb(static_cast<uint8_t>(w), static_cast<uint8_t>(h), 7));
        ASSERT_EQ(C.Width(), w);
        ASSERT_EQ(C.Height(), h);
        for (int Y = 0; Y < h; ++Y)
            for (int X = 0; X < w; ++X)
                ASSERT_EQ(C.Pixel(X, Y), Rgb(static_cast<uint8_t>(w), static_cast<uint8_t>(h), 7))
                    << w << "x" << h << " at " << X << "," << Y;
    }
}

TEST(Canvas, EmptyOrNegativeSizesDrawNothingAndDoNotCrash) {
    TCanvas C;
    C.LineTo(10, 10);  // before any reset
    for (auto [w, h] : {Pixel{0, 0}, Pixel{-3, 4}, Pixel{5, -1}, Pixel{0, 9}}) {
        C.Reset(w, h, Black);
        EXPECT_EQ(C.Width() * C.Height(), 0);
        C.MoveTo(-5, -5);
        C.LineTo(5, 5);
    }
}

TEST(Canvas, LinesCoverTheStartAndLeaveOutTheEnd) {
    struct Case {
        const char* What;
        int32_t X0, Y0, X1, Y1;
        PixelSet Pixels;
    };
    const Case Cases[] = {
        {"right", 1, 2, 4, 2, {{1, 2}, {2, 2}, {3, 2}}},
        {"left", 4, 2, 1, 2, {{4, 2}, {3, 2}, {2, 2}}},
        {"down", 3, 0, 3, 3, {{3, 0}, {3, 1}, {3, 2}}},
        {"up", 3, 3, 3, 0, {{3, 3}, {3, 2}, {3, 1}}},
        {"one pixel", 5, 5, 6, 5, {{5, 5}}},
        {"zero length", 5, 5, 5, 5, {}},
        {"diagonal", 0, 0, 3, 3, {{0, 0}, {1, 1}, {2, 2}}},
        {"anti-diagonal", 3, 0, 0, 3, {{3, 0}, {2, 1}, {1, 2}}},
        // shallow: half-way ties stay on the start's row
        {"shallow", 0, 0, 4, 1, {{0, 0}, {1, 0}, {2, 0}, {3, 1}}},
        {"shallow back", 4, 1, 0, 0, {{4, 1}, {3, 1}, {2, 1}, {1, 0}}},
        {"shallow thirds", 0, 0, 6, 2, {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 1}, {5, 2}}},
        {"steep", 1, 0, 2, 5, {{1, 0}, {1, 1}, {1, 2}, {2, 3}, {2, 4}}},
        {"steep up-left", 2, 5, 1, 0, {{2, 5}, {2, 4}, {2, 3}, {1, 2}, {1, 1}}},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.What);
        EXPECT_EQ(Draw(8, 8, C.X0, C.Y0, C.X1, C.Y1), C.Pixels);
        // The hand-written cases also pin down the pixel-by-pixel rule below.
        EXPECT_EQ(Expected(8, 8, C.X0, C.Y0, C.X1, C.Y1), C.Pixels);
    }
}

TEST(Canvas, PenPositionFollowsAndColourIsExact) {
    TCanvas C;
    C.Reset(6, 6, Black);
    C.SetPenColor(0, 160, 0);
    C.MoveTo(0, 0);
    C.LineTo(3, 0);
    C.SetPenColor(255, 255, 0);
    C.LineTo(3, 3);
    EXPECT_EQ(Lit(C), (PixelSet{{0, 0}, {1, 0}, {2, 0}, {3, 0}, {3, 1}, {3, 2}}));
    EXPECT_EQ(C.Pixel(2, 0), Rgb(0, 160, 0));
    EXPECT_EQ(C.Pixel(3, 0), Rgb(255, 255, 0));  // the start of the second line
    EXPECT_EQ(C.Pixel(3, 3), Black);
}

TEST(Canvas, ClipsLinesFromFarOutsideToTheSamePixels) {
    struct Case {
        const char* What;
        int32_t X0, Y0, X1, Y1;
    };
    const Case Cases[] = {
        {"across, shallow", -1000, -500, 1000, 510},
        {"across, steep", -37, -900, 60, 800},
        {"in from the right, ending inside", 5000, 3, 10, 12},
        {"out through the bottom", 3, 2, 40, 9000},
        {"passing by outside", -50, -10, 100, -1},
        {"edge row", -100, 0, 100, 0},
        {"full range diagonal", Min32, Min32, Max32, Max32},
        {"full range reversed", Max32, Max32, Min32, Min32},
        {"full range nearly level", Min32, 0, Max32, 1},
        {"full range nearly upright", 2, Max32, 1, Min32},
        {"full range anti-diagonal", Max32, Min32, Min32, Max32},
        {"huge, ending inside", Max32, 7, 12, 4},
        {"huge, from inside", 30, 10, Min32, Min32 + 5},
        {"huge, beside the buffer", -5, Min32, -5, Max32},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.What);
        EXPECT_EQ(Draw(41, 23, C.X0, C.Y0, C.X1, C.Y1), Expected(41, 23, C.X0, C.Y0, C.X1, C.Y1));
    }
    EXPECT_FALSE(Expected(41, 23, Min32, Min32, Max32, Max32).empty());
    EXPECT_FALSE(Expected(41, 23, Min32, 0, Max32, 1).empty());
}

TEST(Canvas, RandomLinesFollowTheRule) {
    std::mt19937 Rng(20240611);
    std::uniform_int_distribution<int32_t> Near(-40, 70);
    std::uniform_int_distribution<int32_t> Any(Min32, Max32);
    for (int i = 0; i < 4000; ++i) {
        const bool Huge = i % 4 == 3;
        auto Pick = [&] { return Huge ? Any(Rng) : Near(Rng); };
        const int32_t X0 = Pick(), Y0 = Pick(), X1 = Pick(), Y1 = Pick();
        ASSERT_EQ(Draw(31, 17, X0, Y0, X1, Y1), Expected(31, 17, X0, Y0, X1, Y1))
            << X0 << "," << Y0 << " -> " << X1 << "," << Y1;
    }
}

}  // namespace
}  // namespace clackwise
