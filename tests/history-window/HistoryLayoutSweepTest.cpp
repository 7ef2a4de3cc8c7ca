// Every day of 2024 to 2028 as today, every range and every panel, in German
// and in English, at 96 and at 144 DPI, with the calendar's 12 months and its
// calendar year, at the window's first size and at a larger one: each text
// the history view draws (the legends too) lies inside its canvas, clear of
// every other text, and whole in the finished picture: the test font's
// glyphs fill their cells, so nothing drawn later may touch a text's line.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iostream>
#include <set>
#include <string>
#include <vector>

#include "platform/Canvas.h"
#include "tests/history-window/HistoryFixture.h"
#include "tests/support/BlockFont.h"
#include "tests/support/MemoryHistorySource.h"
#include "tests/support/RecordingFont.h"
#include "tests/support/SyntheticHistory.h"
#include "ui/WindowDesign.h"
#include "ui/history/HistoryDates.h"
#include "ui/history/HistoryPalette.h"
#include "ui/history/HistoryWindowView.h"

namespace clackwise {
namespace {

using test::TBlockFont;
using test::TRecordingFont;

// A made-up history of the sweep's five years, answered as the store would
// answer on the day set as Today: nothing after it. It is made once and its
// hour sums are running totals, so a day of the sweep costs little more than
// its pictures.
class TSweepHistory final : public THistorySource {
  public:
    TSweepHistory(TDayNumber From, TDayNumber To)
        : From_(From),
          Minutes_(static_cast<size_t>(To - From + 1)),
          Running_(static_cast<size_t>(To - From + 2)) {
        // About an hour and a half of typing on a working day: day totals
        // around 10,000, so the scales pass through 10,000 and 20,000.
        GenerateHistory(From, To, 20240101, 90, [&](const TMinuteRecord& M) {
            const TDayNumber Day = LocalDayOf(M);
            if (Day >= From && Day <= To) Minutes_[static_cast<size_t>(Day - From)].push_back(M);
        });
        for (size_t I = 0; I < Minutes_.size(); ++I) {
            THourSums Sums = Running_[I];
            const TDayNumber Day = From + static_cast<TDayNumber>(I);
            if (!Minutes_[I].empty()) Days_.push_back(DayOf(Day, Minutes_[I]));
            for (const TMinuteRecord& M : Minutes_[I])
                Sums.At(WeekdayOf(Day), LocalHourOf(M)) += M.Chars;
            Running_[I + 1] = Sums;
        }
    }

    TDayNumber Today = 0;

    std::vector<std::string> Machines() override { return {"buero"}; }
    std::vector<TDayRecord> Days(const std::string&) override {
        const auto End =
            std::upper_bound(Days_.begin(), Days_.end(), Today,
                             [](TDayNumber Day, const TDayRecord& Row) { return Day < Row.Day; });
        return {Days_.begin(), End};
    }
    THourSums HourSums(TDayNumber From, TDayNumber To, const std::string&) override {
        const TDayNumber Count = static_cast<TDayNumber>(Minutes_.size());
        const TDayNumber Lo = std::clamp(From - From_, 0, Count);
        const TDayNumber Hi = std::clamp(std::min(To, Today) - From_ + 1, 0, Count);
        THourSums Sums;
        if (Hi <= Lo) return Sums;
        for (size_t I = 0; I < Sums.Chars.size(); ++I)
            Sums.Chars[I] = Running_[static_cast<size_t>(Hi)].Chars[I] -
                            Running_[static_cast<size_t>(Lo)].Chars[I];
        return Sums;
    }
    std::vector<TMinuteRecord> Minutes(TDayNumber Day, const std::string&) override {
        if (Day < From_ || Day > Today || Day - From_ >= static_cast<TDayNumber>(Minutes_.size()))
            return {};
        return Minutes_[static_cast<size_t>(Day - From_)];
    }

  private:
    // A day row as the store keeps it: sums, and each peak at the first
    // minute that reached it.
    static TDayRecord DayOf(TDayNumber Day, const std::vector<TMinuteRecord>& Minutes) {
        TDayRecord D;
        D.Day = Day;
        for (const TMinuteRecord& M : Minutes) history::AddInto(D, DayRecordOf(M));
        return D;
    }

    TDayNumber From_;
    std::vector<std::vector<TMinuteRecord>> Minutes_;  // by day from From_
    std::vector<THourSums> Running_;                   // [I]: the days before From_ + I
    std::vector<TDayRecord> Days_;
};

// What the sweep found: every kind of problem once (its numbers aside),
// with the first picture that showed it, and how many pictures had any.
struct TFindings {
    int Pictures = 0, Faulty = 0;
    std::set<std::string> Kinds;
    std::vector<std::string> Examples;

    void Add(const std::string& Problem, const std::string& Where) {
        std::string Kind = Problem;
        for (char& C : Kind)
            if (C >= '0' && C <= '9') C = '#';
        if (Kinds.insert(Kind).second) Examples.push_back(Where + ": " + Problem);
    }
    std::string Report() const {
        std::string S = std::to_string(Faulty) + " of " + std::to_string(Pictures) +
                        " pictures with faults, " + std::to_string(Kinds.size()) + " kinds:";
        for (size_t I = 0; I < Examples.size() && I < 80; ++I) S += "\n  " + Examples[I];
        return S;
    }
};

std::string Quoted(const TRecordingFont::TDrawn& D) {
    return "\"" + D.Text + "\" at " + std::to_string(D.X) + "," + std::to_string(D.Y);
}

// Whether every pixel of every glyph of the text still has its colour.
bool IsWhole(const TRecordingFont::TDrawn& D, const TBlockFont& Blocks, const TCanvas& Canvas) {
    // Rows compared at once against a row of the colour: the sweep's
    // pictures are many.
    static std::vector<TColor> Ink;
    bool Whole = true;
    const TColor* const Bits = Canvas.Bits();
    Blocks.ForEachGlyph(D.Text, [&](const TBlockFont::TBox& G) {
        Ink.assign(static_cast<size_t>(G.W), D.Colour);
        for (int Y = D.Y + G.Y; Y < D.Y + G.Y + G.H && Whole; ++Y) {
            const TColor* P = Bits + static_cast<size_t>(Y) * Canvas.Width() + D.X + G.X;
            Whole = std::memcmp(P, Ink.data(), Ink.size() * sizeof(TColor)) == 0;
        }
    });
    return Whole;
}

// Checks one picture: the texts noted while it was painted, and its pixels.
void CheckPicture(const TRecordingFont& Font, const TBlockFont& Blocks, const TCanvas& Canvas,
                  const std::string& Where, TFindings& Found) {
    ++Found.Pictures;
    bool Faulty = false;
    const auto Fault = [&](const std::string& Problem) {
        Faulty = true;
        Found.Add(Problem, Where);
    };
    const auto& Drawn = Font.Drawn;
    if (Drawn.empty()) Fault("no text at all");
    for (size_t I = 0; I < Drawn.size(); ++I) {
        const auto& A = Drawn[I];
        if (A.W <= 0) continue;
        if (A.X < 0 || A.Y < 0 || A.X + A.W > Canvas.Width() || A.Y + A.H > Canvas.Height()) {
            Fault(Quoted(A) + " width " + std::to_string(A.W) + " leaves the canvas");
            continue;
        }
        for (size_t J = I + 1; J < Drawn.size(); ++J) {
            const auto& B = Drawn[J];
            const int Across = std::min(A.X + A.W, B.X + B.W) - std::max(A.X, B.X);
            const int Down = std::min(A.Y + A.H, B.Y + B.H) - std::max(A.Y, B.Y);
            if (B.W > 0 && Across > 0 && Down > 0) Fault(Quoted(A) + " runs into " + Quoted(B));
        }
        if (!IsWhole(A, Blocks, Canvas)) Fault(Quoted(A) + " is covered by what was drawn later");
    }
    Found.Faulty += Faulty;
}

constexpr THistoryRange Ranges[] = {THistoryRange::FourWeeks, THistoryRange::ThreeMonths,
                                    THistoryRange::Year, THistoryRange::Everything};
const char* const RangeNames[] = {"4 weeks", "3 months", "year", "all time"};
const char* const PanelNames[] = {"calendar", "hours", "totals", "speed", "day"};
constexpr int PanelCount = 5;

TSweepHistory& SweepHistory() {
    static TSweepHistory History(DayNumber(2024, 1, 1), DayNumber(2028, 12, 31));
    return History;
}

struct TSweep {
    const char* Language;
    int Dpi;
};

void PrintTo(const TSweep& Sweep, std::ostream* Out) {
    *Out << Sweep.Language << " at " << Sweep.Dpi << " DPI";
}

class HistoryLayoutSweep : public testing::TestWithParam<TSweep> {};

// Each day is today once and shows every range. The focus, which changes only
// the frames and the status line, is on the next panel each day, so that each
// range meets each panel every fifth day, and on every weekday within five
// weeks.
TEST_P(HistoryLayoutSweep, OnEveryDayOfFiveYearsEveryTextIsInsideClearOfTheOthersAndWhole) {
    const auto [Language, Dpi] = GetParam();
    test::TLanguageFor Chosen(Language);
    TSweepHistory& Source = SweepHistory();
    const TBlockFont Blocks(Dpi, /*WholeCells=*/true);
    const TRecordingFont Font(Blocks);
    TCanvas Canvas, Large;
    // Cleared once: a glyph's pixels are all the text's colour exactly when
    // nothing drawn after the text covers them, whatever lay there before.
    Canvas.Reset(ScaleToDpi(THistoryWindowView::PreferredWidth, Dpi),
                 ScaleToDpi(THistoryWindowView::PreferredHeight, Dpi), palette::Background);
    // A window made larger: the cells and plots grow with it.
    Large.Reset(ScaleToDpi(THistoryWindowView::PreferredWidth * 8 / 5, Dpi),
                ScaleToDpi(THistoryWindowView::PreferredHeight * 7 / 5, Dpi), palette::Background);
    TFindings Found;
    std::string Where;
    const auto Picture = [&](THistoryWindowView& View, const std::string& State,
                             TCanvas* On = nullptr) {
        TCanvas& Target = On ? *On : Canvas;
        Font.Drawn.clear();
        View.Paint(Target);
        CheckPicture(Font, Blocks, Target, Where + State, Found);
    };
    // The calendar year (Page Up on the calendar) or the 12 months (Page
    // Down), then the focus on the panel.
    const auto ShowCalendar = [](THistoryWindowView& View, bool Year, int Focus) {
        View.SetFocus(false);
        View.SetFocus(true);
        while (View.ShowsCalendarYear() != Year)
            if (!View.Key(Year ? THistoryKey::PageUp : THistoryKey::PageDown)) break;
        for (int I = 0; I < Focus; ++I) View.Key(THistoryKey::Tab);
    };
    const TDayNumber First = DayNumber(2024, 1, 1), Last = DayNumber(2028, 12, 31);
    for (TDayNumber Today = First; Today <= Last; ++Today) {
        Where = "today " + FormatDateAs(Today, "%Y-%m-%d") + ", ";
        Source.Today = Today;
        THistoryWindowView View(Source, Font);
        View.Load(Today);
        if (View.ShowsSentence()) {
            Picture(View, "no history yet");
            continue;
        }
        for (int R = 0; R < 4; ++R) {
            const int Focus = (Today - First + R) % PanelCount;
            View.SetRange(Ranges[R]);
            View.SetFocus(false);
            View.SetFocus(true);
            // The first range mostly with the hint where a day opens, then
            // today's minutes (or a day without typing).
            if (!View.OpenDay() && (R > 0 || Focus == PanelCount - 1)) View.Key(THistoryKey::Enter);
            for (int I = 0; I < Focus; ++I) View.Key(THistoryKey::Tab);
            // Over years, all time is counted a slice at a time, its title
            // saying how far. Counted to the end, only the hours' texts
            // differ: that is pictured every fifth day.
            if (View.ReadsPending()) {
                Picture(View, std::string(RangeNames[R]) + " still counting, " + PanelNames[Focus]);
                while (View.ContinueReading()) {
                }
                if ((Today - First) % PanelCount != 0) continue;
            }
            Picture(View, std::string(RangeNames[R]) + ", " + PanelNames[Focus]);
        }
        // All time, a day open, with the calendar year; then the larger
        // window with a range of the day, the 12 months or the year in turn.
        const int Focus = (Today - First) % PanelCount, R = (Today - First) % 4;
        ShowCalendar(View, true, Focus);
        Picture(View, std::string("calendar year, all time, ") + PanelNames[Focus]);
        View.SetRange(Ranges[R]);
        while (View.ContinueReading()) {
        }
        const bool Year = (Today - First) / 4 % 2 == 1;
        ShowCalendar(View, Year, Focus);
        Picture(View,
                std::string("larger window, ") + (Year ? "calendar year, " : "12 months, ") +
                    RangeNames[R] + ", " + PanelNames[Focus],
                &Large);
    }
    EXPECT_EQ(Found.Faulty, 0) << Found.Report();
    std::cout << Found.Pictures << " pictures checked\n";
}

INSTANTIATE_TEST_SUITE_P(LanguagesAndDpis, HistoryLayoutSweep,
                         testing::Values(TSweep{"de", 96}, TSweep{"de", 144}, TSweep{"en", 96},
                                         TSweep{"en", 144}),
                         [](const testing::TestParamInfo<TSweep>& Info) {
                             return std::string(Info.param.Language) + "_" +
                                    std::to_string(Info.param.Dpi) + "dpi";
                         });

}  // namespace
}  // namespace clackwise
