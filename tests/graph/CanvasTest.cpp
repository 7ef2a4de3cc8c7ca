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
    PixelSet s;
    for (int y = 0; y < Canvas.Height(); ++y)
        for (int x = 0; x < Canvas.Width(); ++x)
            if (Canvas.Pixel(x, y) != Black) s.insert({x, y});
    return s;
}

PixelSet Draw(int W, int H, int32_t X0, int32_t Y0, int32_t X1, int32_t Y1) {
    TCanvas c;
    c.Reset(W, H, Black);
    c.SetPenColor(255, 255, 255);
    c.MoveTo(X0, Y0);
    c.LineTo(X1, Y1);
    return Lit(c);
}

// The line rule written out pixel by pixel, in exact 128-bit arithmetic: for
// every column (or row) of the buffer on the longer axis, the step t that lies
// there and the minor coordinate nearest the ideal line, ties towards the start.
PixelSet Expected(int W, int H, int32_t X0, int32_t Y0, int32_t X1, int32_t Y1) {
    using I = __int128;
    const I dx = I{X1} - X0, dy = I{Y1} - Y0;
    const I adx = dx < 0 ? -dx : dx, ady = dy < 0 ? -dy : dy;
    const bool xMajor = adx >= ady;
    const I dMaj = xMajor ? adx : ady, dMin = xMajor ? ady : adx;
    const I m0 = xMajor ? X0 : Y0, n0 = xMajor ? Y0 : X0;
    const I majStep = (xMajor ? dx : dy) > 0 ? 1 : -1;
    const I minStep = (xMajor ? dy : dx) >= 0 ? 1 : -1;
    const int majSize = xMajor ? W : H, minSize = xMajor ? H : W;
    PixelSet s;
    if (dMaj == 0) return s;
    for (int m = 0; m < majSize; ++m) {
        const I t = (m - m0) * majStep;
        if (t < 0 || t >= dMaj) continue;
        const I k = (2 * t * dMin + dMaj - 1) / (2 * dMaj);
        const I n = n0 + minStep * k;
        if (n < 0 || n >= minSize) continue;
        s.insert(xMajor ? Pixel{m, static_cast<int>(n)} : Pixel{static_cast<int>(n), m});
    }
    return s;
}

TEST(Canvas, ResetFillsAndKeepsTheBufferWhileTheSizeStays) {
    TCanvas c;
    c.Reset(7, 5, Rgb(1, 2, 3));
    ASSERT_EQ(c.Width(), 7);
    ASSERT_EQ(c.Height(), 5);
    c.SetPenColor(200, 100, 50);
    c.MoveTo(0, 2);
    c.LineTo(7, 2);
    const TColor* buffer = c.Bits();

    c.Reset(7, 5, Rgb(9, 8, 7));
    EXPECT_EQ(c.Bits(), buffer);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 7; ++x) ASSERT_EQ(c.Pixel(x, y), Rgb(9, 8, 7)) << x << "," << y;

    // Every pixel of a new size, a single row and a single column too.
    for (const auto& [w, h] :
         {std::pair{8, 5}, std::pair{1, 3}, std::pair{3, 1}, std::pair{9, 6}}) {
        c.Reset(w, h, Rgb(static_cast<uint8_t>(w), static_cast<uint8_t>(h), 7));
        ASSERT_EQ(c.Width(), w);
        ASSERT_EQ(c.Height(), h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                ASSERT_EQ(c.Pixel(x, y), Rgb(static_cast<uint8_t>(w), static_cast<uint8_t>(h), 7))
                    << w << "x" << h << " at " << x << "," << y;
    }
}

TEST(Canvas, EmptyOrNegativeSizesDrawNothingAndDoNotCrash) {
    TCanvas c;
    c.LineTo(10, 10);  // before any reset
    for (auto [w, h] : {Pixel{0, 0}, Pixel{-3, 4}, Pixel{5, -1}, Pixel{0, 9}}) {
        c.Reset(w, h, Black);
        EXPECT_EQ(c.Width() * c.Height(), 0);
        c.MoveTo(-5, -5);
        c.LineTo(5, 5);
    }
}

TEST(Canvas, LinesCoverTheStartAndLeaveOutTheEnd) {
    struct Case {
        const char* what;
        int32_t x0, y0, x1, y1;
        PixelSet pixels;
    };
    const Case cases[] = {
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
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Draw(8, 8, c.x0, c.y0, c.x1, c.y1), c.pixels);
        // The hand-written cases also pin down the pixel-by-pixel rule below.
        EXPECT_EQ(Expected(8, 8, c.x0, c.y0, c.x1, c.y1), c.pixels);
    }
}

TEST(Canvas, PenPositionFollowsAndColourIsExact) {
    TCanvas c;
    c.Reset(6, 6, Black);
    c.SetPenColor(0, 160, 0);
    c.MoveTo(0, 0);
    c.LineTo(3, 0);
    c.SetPenColor(255, 255, 0);
    c.LineTo(3, 3);
    EXPECT_EQ(Lit(c), (PixelSet{{0, 0}, {1, 0}, {2, 0}, {3, 0}, {3, 1}, {3, 2}}));
    EXPECT_EQ(c.Pixel(2, 0), Rgb(0, 160, 0));
    EXPECT_EQ(c.Pixel(3, 0), Rgb(255, 255, 0));  // the start of the second line
    EXPECT_EQ(c.Pixel(3, 3), Black);
}

TEST(Canvas, ClipsLinesFromFarOutsideToTheSamePixels) {
    struct Case {
        const char* what;
        int32_t x0, y0, x1, y1;
    };
    const Case cases[] = {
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
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Draw(41, 23, c.x0, c.y0, c.x1, c.y1), Expected(41, 23, c.x0, c.y0, c.x1, c.y1));
    }
    EXPECT_FALSE(Expected(41, 23, Min32, Min32, Max32, Max32).empty());
    EXPECT_FALSE(Expected(41, 23, Min32, 0, Max32, 1).empty());
}

TEST(Canvas, RandomLinesFollowTheRule) {
    std::mt19937 rng(20240611);
    std::uniform_int_distribution<int32_t> near(-40, 70);
    std::uniform_int_distribution<int32_t> any(Min32, Max32);
    for (int i = 0; i < 4000; ++i) {
        const bool huge = i % 4 == 3;
        auto pick = [&] { return huge ? any(rng) : near(rng); };
        const int32_t x0 = pick(), y0 = pick(), x1 = pick(), y1 = pick();
        ASSERT_EQ(Draw(31, 17, x0, y0, x1, y1), Expected(31, 17, x0, y0, x1, y1))
            << x0 << "," << y0 << " -> " << x1 << "," << y1;
    }
}

}  // namespace
}  // namespace clackwise
