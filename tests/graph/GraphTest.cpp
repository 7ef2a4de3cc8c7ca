#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <ostream>
#include <random>
#include <set>
#include <vector>

#include "meter/RateMeter.h"
#include "platform/Canvas.h"
#include "ui/Graph.h"

namespace clackwise {
namespace {

constexpr TColor Black = Rgb(0, 0, 0);
constexpr TColor MarkColour = Rgb(0, 160, 0);
constexpr TColor GridColour = Rgb(0, 128, 0);
constexpr TColor Red = Rgb(255, 0, 0);
constexpr TColor Yellow = Rgb(255, 255, 0);
constexpr TColor Green = Rgb(0, 255, 0);

constexpr int32_t Min32 = std::numeric_limits<int32_t>::min();
constexpr int32_t Max32 = std::numeric_limits<int32_t>::max();
constexpr int W = 329, H = 121, R = W - 1, B = H - 1;  // the designed paint box

constexpr TGraphSeries AllSeries{true, true, true};
constexpr TGraphSeries NoSeries{false, false, false};

// A meter as the start-up sequence leaves it, then one tick per entry of
// Keys, each after that many keystrokes half a second before it. The newest
// record's Rate01 is therefore 60 x its entry.
TRateMeter MeterAfter(const std::vector<int>& Keys) {
    TRateMeter m;
    m.Reset();
    m.KeyHead = 2047;
    uint32_t t = 1'000'000;
    for (int n : Keys) {
        for (int k = 0; k < n; ++k) m.KeyboardMessage('A', 0x001E0001, t + 500);
        t += 1000;
        m.Tick(t);
    }
    return m;
}

std::vector<int> Idle(int Ticks) {
    return std::vector<int>(Ticks, 0);
}

std::vector<int> Typing(int Ticks, unsigned Seed = 7) {
    std::mt19937 rng(Seed);
    std::uniform_int_distribution<int> keys(0, 4);
    std::vector<int> v(Ticks);
    for (int& n : v) n = keys(rng);
    return v;
}

// A canvas's pixels, copied so that a test can compare and edit them.
struct TPixels {
    int Width = 0, Height = 0;
    std::vector<TColor> Bits;

    TPixels(int W_, int H_, TColor Fill)
        : Width(W_), Height(H_), Bits(static_cast<size_t>(W_) * H_, Fill) {}
    explicit TPixels(const TCanvas& c) : TPixels(c.Width(), c.Height(), Black) {
        if (c.Bits()) Bits.assign(c.Bits(), c.Bits() + Bits.size());
    }
    int width() const { return Width; }
    int height() const { return Height; }
    TColor pixel(int x, int y) const { return Bits[static_cast<size_t>(y) * Width + x]; }
    void setPixel(int x, int y, TColor c) { Bits[static_cast<size_t>(y) * Width + x] = c; }
    bool operator==(const TPixels&) const = default;
};

void PrintTo(const TPixels& p, std::ostream* Out) {
    *Out << p.Width << "x" << p.Height << " pixels";
}

TPixels Paint(const TRateMeter& m, const TGraphSeries& s, int32_t Zoom, int Width = W,
              int Height = H) {
    TCanvas c;
    c.Reset(Width, Height, Black);
    DrawGraph(c, m, s, Zoom);
    return TPixels(c);
}

std::set<TColor> Colours(const TPixels& img) {
    std::set<TColor> s;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) s.insert(img.pixel(x, y));
    return s;
}

bool AllBlack(const TPixels& img) {
    const std::set<TColor> c = Colours(img);
    return c.empty() || c == std::set<TColor>{Black};
}

TEST(Graph, NothingIsVisibleRightAfterAReset) {
    TRateMeter m = MeterAfter({});
    m.Max60 = 250;  // maxima loaded from the settings file do not change that
    for (int32_t zoom : {0, 1, 2, 10, Max32}) {
        SCOPED_TRACE(zoom);
        EXPECT_TRUE(AllBlack(Paint(m, AllSeries, zoom)));
    }
}

TEST(Graph, WithAllSeriesOffOnlyMarksAndTheGridOfScale100AreDrawn) {
    // 25 samples: samples 1, 11 and 21 are marked, 24, 14 and 4 samples back.
    const TRateMeter m = MeterAfter(Typing(25));
    TPixels want(W, H, Black);
    for (int back : {24, 14, 4})
        for (int y = 0; y < B; ++y)
            want.setPixel(R - back * 2, y, MarkColour);                // bottom row left out
    const int x0 = R - 24 * 2;                                         // the oldest sample's column
    for (int y : {0, B})                                               // 100 and 0
        for (int x = x0; x < R; ++x) want.setPixel(x, y, GridColour);  // right end left out
    EXPECT_EQ(Paint(m, NoSeries, 2), want);
}

// The scale shows in the grid: rows y(v) = B - v B / S for v = 0, 100, ... <= S.
TEST(Graph, ScaleFollowsTheMaximaOfTheShownSeries) {
    struct Case {
        TGraphSeries series;
        int32_t max01, max10, max60;
        int64_t scale;
    };
    const Case cases[] = {
        {NoSeries, 5000, 5000, 5000, 100},
        {{true, false, false}, 0, 0, 0, 100},
        {{true, false, false}, 1, 0, 0, 100},
        {{true, false, false}, 100, 0, 0, 100},
        {{true, false, false}, 101, 0, 0, 200},
        {{false, false, true}, 0, 0, 250, 300},
        {{false, true, true}, 9000, 250, 420, 500},
        {{false, true, false}, 9000, 150, 9000, 200},
        {{true, true, false}, 620, 310, 0, 700},
        {AllSeries, -500, -20, -1, 100},
        {AllSeries, Min32, Min32, Min32, 100},
        {{false, false, true}, 0, 0, Max32, 2147483700},
        {{true, false, false}, Max32 - 50, 0, 0, 2147483700},
        {{true, false, false}, 12000, 0, 0, 12000},  // more steps than rows
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scale);
        TRateMeter m = MeterAfter(Idle(5));
        m.Max01 = c.max01;
        m.Max10 = c.max10;
        m.Max60 = c.max60;
        const TPixels img = Paint(m, c.series, 1);
        bool want[H] = {};
        for (int64_t v = 0; v <= c.scale; v += 100) want[B - (v * B) / c.scale] = true;
        // The idle series lie on the bottom row; look above it, left of the right end.
        for (int y = 0; y < B; ++y) EXPECT_EQ(img.pixel(R - 1, y) == GridColour, want[y]) << y;
        if (!c.series.C01 && !c.series.C10 && !c.series.C60) {
            EXPECT_EQ(img.pixel(R - 1, B), GridColour);
        }
    }
}

TEST(Graph, Max60Of250ShowsFourGridLinesTheLastOnTheTopRow) {
    // 150 keystrokes in the first second: Rate60 150 for the next minute.
    std::vector<int> keys = Idle(20);
    keys[0] = 150;
    TRateMeter m = MeterAfter(keys);
    m.Max60 = 250;
    const TPixels img = Paint(m, {false, false, true}, 2);
    std::set<int> gridRows;
    for (int y = 0; y < H; ++y)
        if (img.pixel(R - 1, y) == GridColour) gridRows.insert(y);
    EXPECT_EQ(gridRows, (std::set<int>{0, 40, 80, B}));  // 300, 200, 100, 0
    EXPECT_EQ(img.pixel(R - 1, 60), Red);                // 150 of 300
}

// Every sample the walk passes on to its next, older neighbour is the start of
// a line and so is drawn exactly where it belongs: x = R - back x Zoom.
void ExpectSeriesThroughSamples(const TPixels& img, const TRateMeter& m, int32_t Zoom,
                                int64_t Scale) {
    const auto& h = m.History();
    const int height = img.height() - 1;
    int drawn = 0;
    for (int64_t back = 0; back < 2047; ++back) {
        const int64_t x = (img.width() - 1) - back * int64_t{Zoom};
        if (x < 0 || !h[2046 - back].Valid) break;
        const int64_t y = height - (int64_t{h[2047 - back].Rate01} * height) / Scale;
        ASSERT_EQ(img.pixel(static_cast<int>(x), static_cast<int>(y)), Green)
            << "zoom " << Zoom << ", " << back << " samples back";
        ++drawn;
    }
    EXPECT_GT(drawn, 0);
}

TEST(Graph, SeriesRunFromTheNewestSampleAtTheRightEdgeOneSamplePerZoomPixels) {
    TRateMeter m = MeterAfter(Typing(2100));
    m.Max01 = m.Max10 = m.Max60 = 1000;
    for (int32_t zoom : {1, 2, 3, 7, 11, 328, 1000, 1 << 20, Max32 - 1, Max32}) {
        SCOPED_TRACE(zoom);
        const TPixels img = Paint(m, AllSeries, zoom);
        ExpectSeriesThroughSamples(img, m, zoom, 1000);
        // Full history: the grid spans the whole width.
        EXPECT_EQ(img.pixel(0, 0), GridColour);
    }
}

TEST(Graph, NewestValueIsOnTheRightmostColumn) {
    std::vector<int> keys = Idle(10);
    keys.push_back(3);  // Rate01 180, Max01 180: scale 200
    const TPixels img = Paint(MeterAfter(keys), {true, false, false}, 2);
    const int y = B - 180 * B / 200;
    EXPECT_EQ(img.pixel(R, y), Green);
    for (int row = 0; row < y; ++row)
        for (int x = 0; x < W; ++x) ASSERT_NE(img.pixel(x, row), Green) << x << "," << row;
}

TEST(Graph, Zoom2In329PixelsDrawsSamplesDownToTwoLeftOfTheEdge) {
    // Idle samples lie on the bottom row. The 166th sample sits at x = -2; the
    // line to it is what puts the 165th, at x = 0, on the screen.
    const TGraphSeries only01{true, false, false};
    const TPixels with166 = Paint(MeterAfter(Idle(166)), only01, 2);
    const TPixels with165 = Paint(MeterAfter(Idle(165)), only01, 2);
    EXPECT_EQ(with166.pixel(0, B), Green);
    EXPECT_EQ(with165.pixel(0, B), GridColour);  // the grid starts at the oldest sample
    EXPECT_EQ(with165.pixel(1, B), Green);
    // The 1st of 165 samples is marked and lies at x = 0; marks are looked for down to there.
    EXPECT_EQ(with165.pixel(0, B / 2), MarkColour);
    ExpectSeriesThroughSamples(with166, MeterAfter(Idle(166)), 2, 100);
}

TEST(Graph, BoxesUnderTwoPixelsShowNothing) {
    const TRateMeter m = MeterAfter(Typing(300));
    struct Size {
        int w, h;
    };
    for (Size s : {Size{1, 121}, Size{329, 1}, Size{1, 1}, Size{0, 0}, Size{0, 50}, Size{40, 0}}) {
        SCOPED_TRACE(testing::Message() << s.w << "x" << s.h);
        EXPECT_TRUE(AllBlack(Paint(m, AllSeries, 2, s.w, s.h)));
    }
    EXPECT_FALSE(AllBlack(Paint(m, AllSeries, 2, 2, 2)));
}

TEST(Graph, ZoomZeroPutsEverySampleInTheRightmostColumn) {
    for (int ticks : {30, 2100}) {
        SCOPED_TRACE(ticks);
        const TRateMeter m = MeterAfter(Typing(ticks, 3));
        const TPixels img = Paint(m, AllSeries, 0);
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < R; ++x) ASSERT_EQ(img.pixel(x, y), Black) << x << "," << y;
        // The newest value down to the last sample's: one vertical run in the last column.
        const int64_t scale = ((m.Max01 + 99) / 100) * 100;
        const int newest = static_cast<int>(B - int64_t{m.History()[2047].Rate01} * B / scale);
        EXPECT_EQ(img.pixel(R, newest), Green);
        EXPECT_TRUE(Colours(Paint(m, {false, false, true}, 0)).count(Red));
    }
}

// A negative zoom (typed, until the field loses the focus) puts older samples
// right of the newest one, off the box: only the start of the line from the
// newest sample to the one before it shows, in the rightmost column. From
// -(R + 1) on the walk stops before its first line.
TEST(Graph, NegativeZoomsFollowTheSameFormulas) {
    std::vector<int> keys = Idle(20);
    keys.push_back(3);  // newest Rate01 180 after 0: scale 200
    const TRateMeter m = MeterAfter(keys);
    const TGraphSeries only01{true, false, false};
    const int newest = B - 180 * B / 200;
    const TPixels zoom0 = Paint(m, only01, 0);
    for (int32_t zoom : {-1, -3, -10, -R}) {
        SCOPED_TRACE(zoom);
        const TPixels img = Paint(m, only01, zoom);
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < R; ++x) ASSERT_EQ(img.pixel(x, y), Black) << x << "," << y;
        EXPECT_EQ(img.pixel(R, newest), Green);
        // The line leaves the column towards the previous sample, at the bottom
        // row, before it is half way down; zoom 0 runs the whole way.
        for (int y = (newest + B) / 2 + 1; y < B; ++y) {
            EXPECT_NE(img.pixel(R, y), Green) << y;
            EXPECT_EQ(zoom0.pixel(R, y), Green) << y;
        }
    }
    for (int32_t zoom : {-R - 1, -1000, -1000000, Min32}) {
        SCOPED_TRACE(zoom);
        const std::set<TColor> drawn = Colours(Paint(m, AllSeries, zoom));
        EXPECT_FALSE(drawn.count(Green) || drawn.count(Yellow) || drawn.count(Red));
        EXPECT_FALSE(drawn.count(GridColour)) << "the grid starts right of the box";
    }
}

TEST(Graph, SeriesAreDrawnOneMinuteTenSecondsOneSecondSoTheLastIsOnTop) {
    const TRateMeter m = MeterAfter(Idle(30));  // all three series on the bottom row
    struct Case {
        TGraphSeries series;
        TColor bottom;
    };
    for (const Case& c : {Case{AllSeries, Green}, Case{{false, true, true}, Yellow},
                          Case{{false, false, true}, Red}, Case{{true, false, true}, Green}}) {
        EXPECT_EQ(Paint(m, c.series, 2).pixel(R - 10, B), c.bottom);
    }
}

}  // namespace
}  // namespace clackwise
