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
    TRateMeter M;
    M.Reset();
    M.KeyHead = 2047;
    uint32_t T = 1'000'000;
    for (int N : Keys) {
        for (int K = 0; K < N; ++K) M.KeyboardMessage('A', 0x001E0001, T + 500);
        T += 1000;
        M.Tick(T);
    }
    return M;
}

std::vector<int> Idle(int Ticks) {
    return std::vector<int>(Ticks, 0);
}

std::vector<int> Typing(int Ticks, unsigned Seed = 7) {
    std::mt19937 Rng(Seed);
    std::uniform_int_distribution<int> Keys(0, 4);
    std::vector<int> V(Ticks);
    for (int& N : V) N = Keys(Rng);
    return V;
}

// A canvas's pixels, copied so that a test can compare and edit them.
struct TPixels {
    int Width = 0, Height = 0;
    std::vector<TColor> Bits;

    TPixels(int Columns, int Rows, TColor Fill)
        : Width(Columns), Height(Rows), Bits(static_cast<size_t>(Columns) * Rows, Fill) {}
    explicit TPixels(const TCanvas& C) : TPixels(C.Width(), C.Height(), Black) {
        if (C.Bits()) Bits.assign(C.Bits(), C.Bits() + Bits.size());
    }
    int width() const { return Width; }
    int height() const { return Height; }
    TColor pixel(int X, int Y) const { return Bits[static_cast<size_t>(Y) * Width + X]; }
    void setPixel(int X, int Y, TColor C) { Bits[static_cast<size_t>(Y) * Width + X] = C; }
    bool operator==(const TPixels&) const = default;
};

void PrintTo(const TPixels& P, std::ostream* Out) {
    *Out << P.Width << "x" << P.Height << " pixels";
}

TPixels Paint(const TRateMeter& M, const TGraphSeries& S, int32_t Zoom, int Width = W,
              int Height = H) {
    TCanvas C;
    C.Reset(Width, Height, Black);
    DrawGraph(C, M, S, Zoom);
    return TPixels(C);
}

std::set<TColor> Colours(const TPixels& Img) {
    std::set<TColor> S;
    for (int Y = 0; Y < Img.height(); ++Y)
        for (int X = 0; X < Img.width(); ++X) S.insert(Img.pixel(X, Y));
    return S;
}

bool AllBlack(const TPixels& Img) {
    const std::set<TColor> C = Colours(Img);
    return C.empty() || C == std::set<TColor>{Black};
}

TEST(Graph, NothingIsVisibleRightAfterAReset) {
    TRateMeter M = MeterAfter({});
    M.Max60 = 250;  // maxima loaded from the settings file do not change that
    for (int32_t Zoom : {0, 1, 2, 10, Max32}) {
        SCOPED_TRACE(Zoom);
        EXPECT_TRUE(AllBlack(Paint(M, AllSeries, Zoom)));
    }
}

TEST(Graph, WithAllSeriesOffOnlyMarksAndTheGridOfScale100AreDrawn) {
    // 25 samples: samples 1, 11 and 21 are marked, 24, 14 and 4 samples back.
    const TRateMeter M = MeterAfter(Typing(25));
    TPixels Want(W, H, Black);
    for (int Back : {24, 14, 4})
        for (int Y = 0; Y < B; ++Y)
            Want.setPixel(R - Back * 2, Y, MarkColour);                // bottom row left out
    const int X0 = R - 24 * 2;                                         // the oldest sample's column
    for (int Y : {0, B})                                               // 100 and 0
        for (int X = X0; X < R; ++X) Want.setPixel(X, Y, GridColour);  // right end left out
    EXPECT_EQ(Paint(M, NoSeries, 2), Want);
}

// The scale shows in the grid: rows y(v) = B - v B / S for v = 0, 100, ... <= S.
TEST(Graph, ScaleFollowsTheMaximaOfTheShownSeries) {
    struct Case {
        TGraphSeries Series;
        int32_t Max01, Max10, Max60;
        int64_t Scale;
    };
    const Case Cases[] = {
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
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Scale);
        TRateMeter M = MeterAfter(Idle(5));
        M.Max01 = C.Max01;
        M.Max10 = C.Max10;
        M.Max60 = C.Max60;
        const TPixels Img = Paint(M, C.Series, 1);
        bool Want[H] = {};
        for (int64_t V = 0; V <= C.Scale; V += 100) Want[B - (V * B) / C.Scale] = true;
        // The idle series lie on the bottom row; look above it, left of the right end.
        for (int Y = 0; Y < B; ++Y) EXPECT_EQ(Img.pixel(R - 1, Y) == GridColour, Want[Y]) << Y;
        if (!C.Series.C01 && !C.Series.C10 && !C.Series.C60) {
            EXPECT_EQ(Img.pixel(R - 1, B), GridColour);
        }
    }
}

TEST(Graph, Max60Of250ShowsFourGridLinesTheLastOnTheTopRow) {
    // 150 keystrokes in the first second: Rate60 150 for the next minute.
    std::vector<int> Keys = Idle(20);
    Keys[0] = 150;
    TRateMeter M = MeterAfter(Keys);
    M.Max60 = 250;
    const TPixels Img = Paint(M, {false, false, true}, 2);
    std::set<int> GridRows;
    for (int Y = 0; Y < H; ++Y)
        if (Img.pixel(R - 1, Y) == GridColour) GridRows.insert(Y);
    EXPECT_EQ(GridRows, (std::set<int>{0, 40, 80, B}));  // 300, 200, 100, 0
    EXPECT_EQ(Img.pixel(R - 1, 60), Red);                // 150 of 300
}

// Every sample the walk passes on to its next, older neighbour is the start of
// a line and so is drawn exactly where it belongs: x = R - back x Zoom.
void ExpectSeriesThroughSamples(const TPixels& Img, const TRateMeter& M, int32_t Zoom,
                                int64_t Scale) {
    const auto& Samples = M.History();
    const int Height = Img.height() - 1;
    int Drawn = 0;
    for (int64_t Back = 0; Back < 2047; ++Back) {
        const int64_t X = (Img.width() - 1) - Back * int64_t{Zoom};
        if (X < 0 || !Samples[2046 - Back].Valid) break;
        const int64_t Y = Height - (int64_t{Samples[2047 - Back].Rate01} * Height) / Scale;
        ASSERT_EQ(Img.pixel(static_cast<int>(X), static_cast<int>(Y)), Green)
            << "zoom " << Zoom << ", " << Back << " samples back";
        ++Drawn;
    }
    EXPECT_GT(Drawn, 0);
}

TEST(Graph, SeriesRunFromTheNewestSampleAtTheRightEdgeOneSamplePerZoomPixels) {
    TRateMeter M = MeterAfter(Typing(2100));
    M.Max01 = M.Max10 = M.Max60 = 1000;
    for (int32_t Zoom : {1, 2, 3, 7, 11, 328, 1000, 1 << 20, Max32 - 1, Max32}) {
        SCOPED_TRACE(Zoom);
        const TPixels Img = Paint(M, AllSeries, Zoom);
        ExpectSeriesThroughSamples(Img, M, Zoom, 1000);
        // Full history: the grid spans the whole width.
        EXPECT_EQ(Img.pixel(0, 0), GridColour);
    }
}

TEST(Graph, NewestValueIsOnTheRightmostColumn) {
    std::vector<int> Keys = Idle(10);
    Keys.push_back(3);  // Rate01 180, Max01 180: scale 200
    const TPixels Img = Paint(MeterAfter(Keys), {true, false, false}, 2);
    const int Y = B - 180 * B / 200;
    EXPECT_EQ(Img.pixel(R, Y), Green);
    for (int Row = 0; Row < Y; ++Row)
        for (int X = 0; X < W; ++X) ASSERT_NE(Img.pixel(X, Row), Green) << X << "," << Row;
}

TEST(Graph, Zoom2In329PixelsDrawsSamplesDownToTwoLeftOfTheEdge) {
    // Idle samples lie on the bottom row. The 166th sample sits at x = -2; the
    // line to it is what puts the 165th, at x = 0, on the screen.
    const TGraphSeries Only01{true, false, false};
    const TPixels With166 = Paint(MeterAfter(Idle(166)), Only01, 2);
    const TPixels With165 = Paint(MeterAfter(Idle(165)), Only01, 2);
    EXPECT_EQ(With166.pixel(0, B), Green);
    EXPECT_EQ(With165.pixel(0, B), GridColour);  // the grid starts at the oldest sample
    EXPECT_EQ(With165.pixel(1, B), Green);
    // The 1st of 165 samples is marked and lies at x = 0; marks are looked for down to there.
    EXPECT_EQ(With165.pixel(0, B / 2), MarkColour);
    ExpectSeriesThroughSamples(With166, MeterAfter(Idle(166)), 2, 100);
}

TEST(Graph, BoxesUnderTwoPixelsShowNothing) {
    const TRateMeter M = MeterAfter(Typing(300));
    struct Size {
        int W, H;
    };
    for (Size S : {Size{1, 121}, Size{329, 1}, Size{1, 1}, Size{0, 0}, Size{0, 50}, Size{40, 0}}) {
        SCOPED_TRACE(testing::Message() << S.W << "x" << S.H);
        EXPECT_TRUE(AllBlack(Paint(M, AllSeries, 2, S.W, S.H)));
    }
    EXPECT_FALSE(AllBlack(Paint(M, AllSeries, 2, 2, 2)));
}

TEST(Graph, ZoomZeroPutsEverySampleInTheRightmostColumn) {
    for (int Ticks : {30, 2100}) {
        SCOPED_TRACE(Ticks);
        const TRateMeter M = MeterAfter(Typing(Ticks, 3));
        const TPixels Img = Paint(M, AllSeries, 0);
        for (int Y = 0; Y < H; ++Y)
            for (int X = 0; X < R; ++X) ASSERT_EQ(Img.pixel(X, Y), Black) << X << "," << Y;
        // The newest value down to the last sample's: one vertical run in the last column.
        const int64_t Scale = ((M.Max01 + 99) / 100) * 100;
        const int Newest = static_cast<int>(B - int64_t{M.History()[2047].Rate01} * B / Scale);
        EXPECT_EQ(Img.pixel(R, Newest), Green);
        EXPECT_TRUE(Colours(Paint(M, {false, false, true}, 0)).count(Red));
    }
}

// A negative zoom (typed, until the field loses the focus) puts older samples
// right of the newest one, off the box: only the start of the line from the
// newest sample to the one before it shows, in the rightmost column. From
// -(R + 1) on the walk stops before its first line.
TEST(Graph, NegativeZoomsFollowTheSameFormulas) {
    std::vector<int> Keys = Idle(20);
    Keys.push_back(3);  // newest Rate01 180 after 0: scale 200
    const TRateMeter M = MeterAfter(Keys);
    const TGraphSeries Only01{true, false, false};
    const int Newest = B - 180 * B / 200;
    const TPixels Zoom0 = Paint(M, Only01, 0);
    for (int32_t Zoom : {-1, -3, -10, -R}) {
        SCOPED_TRACE(Zoom);
        const TPixels Img = Paint(M, Only01, Zoom);
        for (int Y = 0; Y < H; ++Y)
            for (int X = 0; X < R; ++X) ASSERT_EQ(Img.pixel(X, Y), Black) << X << "," << Y;
        EXPECT_EQ(Img.pixel(R, Newest), Green);
        // The line leaves the column towards the previous sample, at the bottom
        // row, before it is half way down; zoom 0 runs the whole way.
        for (int Y = (Newest + B) / 2 + 1; Y < B; ++Y) {
            EXPECT_NE(Img.pixel(R, Y), Green) << Y;
            EXPECT_EQ(Zoom0.pixel(R, Y), Green) << Y;
        }
    }
    for (int32_t Zoom : {-R - 1, -1000, -1000000, Min32}) {
        SCOPED_TRACE(Zoom);
        const std::set<TColor> Drawn = Colours(Paint(M, AllSeries, Zoom));
        EXPECT_FALSE(Drawn.count(Green) || Drawn.count(Yellow) || Drawn.count(Red));
        EXPECT_FALSE(Drawn.count(GridColour)) << "the grid starts right of the box";
    }
}

TEST(Graph, SeriesAreDrawnOneMinuteTenSecondsOneSecondSoTheLastIsOnTop) {
    const TRateMeter M = MeterAfter(Idle(30));  // all three series on the bottom row
    struct Case {
        TGraphSeries Series;
        TColor Bottom;
    };
    for (const Case& C : {Case{AllSeries, Green}, Case{{false, true, true}, Yellow},
                          Case{{false, false, true}, Red}, Case{{true, false, true}, Green}}) {
        EXPECT_EQ(Paint(M, C.Series, 2).pixel(R - 10, B), C.Bottom);
    }
}

}  // namespace
}  // namespace clackwise
