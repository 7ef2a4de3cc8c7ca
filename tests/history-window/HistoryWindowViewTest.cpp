#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "platform/Canvas.h"
#include "tests/history-window/HistoryFixture.h"
#include "tests/support/BlockFont.h"
#include "tests/support/MemoryHistorySource.h"
#include "tests/support/RecordingFont.h"
#include "ui/history/HistoryDates.h"
#include "ui/history/HistoryPalette.h"
#include "ui/history/HistoryWindowView.h"

namespace clackwise {
namespace {

using test::TBlockFont;

constexpr int W = THistoryWindowView::PreferredWidth, H = THistoryWindowView::PreferredHeight;

struct THistoryWindowViewTest : testing::Test {
    TMemoryHistorySource Source;
    TBlockFont Font;
    THistoryWindowView View{Source, Font};
    TCanvas Canvas;

    void Load() {
        test::AddFixture(Source);
        View.Load(test::FixtureToday());
    }
    void Paint() {
        Canvas.Reset(W, H, palette::Background);
        View.Paint(Canvas);
    }
    TColor Centre(const TViewRect& R) const { return Canvas.Pixel(R.X + R.W / 2, R.Y + R.H / 2); }
    void Press(THistoryKey Key, int Times = 1) {
        for (int I = 0; I < Times; ++I) View.Key(Key);
    }
};

TEST_F(THistoryWindowViewTest, WithNoHistoryItSaysSoInOneSentenceAndDrawsNoAxes) {
    for (bool Recording : {false, true}) {
        View.SetRecording(Recording);
        View.Load(test::FixtureToday());
        Paint();
        EXPECT_TRUE(View.ShowsSentence());
        EXPECT_EQ(View.OffersRecording(), !Recording);
        EXPECT_NE(View.Sentence().find(Recording ? "sobald Sie tippen" : "einschalten"),
                  std::string::npos);
        // Every lit pixel belongs to the one line of text.
        int Top = H, Bottom = -1, Lit = 0;
        for (int Y = 0; Y < H; ++Y)
            for (int X = 0; X < W; ++X)
                if (Canvas.Pixel(X, Y) != palette::Background) {
                    Top = std::min(Top, Y);
                    Bottom = std::max(Bottom, Y);
                    ++Lit;
                }
        EXPECT_GT(Lit, 0);
        EXPECT_LT(Bottom - Top, TBlockFont::LineHeight);
        EXPECT_FALSE(View.Key(THistoryKey::Tab));
    }
}

TEST_F(THistoryWindowViewTest, TheCalendarFillsTypedDaysLeavesOthersEmptyAndMarksToday) {
    Load();
    const TDayNumber Today = test::FixtureToday();
    // First the 12 months ending today, then (Page Up) the calendar year,
    // whose days after today stay black.
    struct TShown {
        bool Year;
        TDayNumber From, To;
    };
    for (const TShown& Shown : {TShown{false, DayNumber(2025, 1, 15), Today},
                                TShown{true, DayNumber(2026, 1, 1), DayNumber(2026, 12, 31)}}) {
        if (Shown.Year) {
            View.SetFocus(true);
            EXPECT_TRUE(View.Key(THistoryKey::PageUp));
            View.SetFocus(false);
        }
        Paint();
        EXPECT_EQ(View.ShowsCalendarYear(), Shown.Year);
        EXPECT_EQ(View.Year(), 2026);
        for (TDayNumber Day = Shown.From; Day <= Shown.To; ++Day) {
            SCOPED_TRACE(FormatDate(Day));
            const TViewRect R = View.CalendarCellRect(Day);
            int64_t Chars = 0;
            for (const TDayRecord& D : View.Days())
                if (D.Day == Day) Chars = D.Chars;
            if (Chars > 0) {
                EXPECT_EQ(Centre(R), palette::Heat[HeatLevel(Chars, 7500)]);
            } else {
                EXPECT_EQ(Centre(R), palette::Background);
                // Past days without typing show an empty frame; the future nothing.
                EXPECT_EQ(Canvas.Pixel(R.X, R.Y + R.H / 2),
                          Day <= Today ? palette::EmptyCell : palette::Background);
            }
            EXPECT_EQ(Canvas.Pixel(R.X - 1, R.Y - 1),
                      Day == Today ? palette::Today : palette::Background);
        }
        EXPECT_EQ(Centre(View.CalendarCellRect(DayNumber(2026, 1, 12))), palette::Heat[5]);
        EXPECT_EQ(Centre(View.CalendarCellRect(DayNumber(2026, 1, 5))), palette::Heat[2]);
    }
}

TEST_F(THistoryWindowViewTest, PageUpShowsTheCalendarYearsAndArrowsAndTheWheelMoveBetweenThem) {
    Load();
    View.SetFocus(true);
    const TDayNumber Today = test::FixtureToday();
    EXPECT_EQ(View.SelectedDay(), Today);
    EXPECT_FALSE(View.ShowsCalendarYear());
    Press(THistoryKey::Home);  // the first day of the 12 months
    EXPECT_EQ(View.SelectedDay(), DayNumber(2025, 1, 15));
    Press(THistoryKey::Up);  // the day before: its calendar year
    EXPECT_EQ(View.SelectedDay(), DayNumber(2025, 1, 14));
    EXPECT_TRUE(View.ShowsCalendarYear());
    EXPECT_EQ(View.Year(), 2025);
    Press(THistoryKey::End);
    Press(THistoryKey::Right);  // across the year's edge
    EXPECT_EQ(View.SelectedDay(), DayNumber(2026, 1, 7));
    EXPECT_EQ(View.Year(), 2026);
    Press(THistoryKey::Right, 2);  // not past today
    EXPECT_EQ(View.SelectedDay(), Today);
    EXPECT_TRUE(View.Key(THistoryKey::PageDown));  // from this year to the 12 months
    EXPECT_FALSE(View.ShowsCalendarYear());
    EXPECT_FALSE(View.Key(THistoryKey::PageDown));  // nothing after them
    EXPECT_TRUE(View.Key(THistoryKey::PageUp));     // the selection's year, the selection kept
    EXPECT_TRUE(View.ShowsCalendarYear());
    EXPECT_EQ(View.Year(), 2026);
    EXPECT_EQ(View.SelectedDay(), Today);
    EXPECT_TRUE(View.Wheel(1));
    EXPECT_EQ(View.Year(), 2025);
    EXPECT_EQ(View.SelectedDay(), DayNumber(2025, 1, 14));
    EXPECT_TRUE(View.Wheel(2));
    EXPECT_EQ(View.Year(), 2023);
    Press(THistoryKey::PageDown);
    EXPECT_EQ(View.Year(), 2024);
    EXPECT_EQ(View.SelectedDay(), DayNumber(2024, 1, 14));
    // 29 February has no twin in the next year.
    Press(THistoryKey::Home);
    Press(THistoryKey::Down, 59);
    EXPECT_EQ(View.SelectedDay(), DayNumber(2024, 2, 29));
    Press(THistoryKey::PageDown);
    EXPECT_EQ(View.SelectedDay(), DayNumber(2025, 2, 28));
    EXPECT_TRUE(View.Wheel(-5));  // 2026, then the 12 months, then no further
    EXPECT_FALSE(View.ShowsCalendarYear());
    EXPECT_EQ(View.SelectedDay(), DayNumber(2026, 1, 14));
}

TEST_F(THistoryWindowViewTest, DaysAfterTodayCanBeNeitherSelectedNorOpenedNorCounted) {
    // A row dated 2100, as from a wrong clock: not a best, not in a streak.
    Source.Add("buero", test::At(2100, 1, 1, 9, 0, 60, 5000, 2000, 1900, 1800));
    Load();
    EXPECT_EQ(View.Bests().MostChars, 7500);
    EXPECT_EQ(View.Bests().Best01.Rate, 900);
    EXPECT_EQ(View.Bests().Longest.Length, 5);
    View.SetFocus(true);
    Press(THistoryKey::PageUp);
    Press(THistoryKey::End);  // 31 December: today at most
    EXPECT_EQ(View.SelectedDay(), test::FixtureToday());
    Paint();
    const TViewRect Later = View.CalendarCellRect(DayNumber(2026, 1, 20));
    EXPECT_FALSE(View.Click(Later.X + 1, Later.Y + 1));
    EXPECT_FALSE(View.OpenDay().has_value());
    EXPECT_EQ(View.SelectedDay(), test::FixtureToday());
}

TEST_F(THistoryWindowViewTest, TabVisitsEveryPanelAndLeavesTheViewAtBothEnds) {
    Load();
    View.SetFocus(true);
    EXPECT_EQ(View.FocusPanel(), THistoryPanel::Calendar);
    EXPECT_FALSE(View.Key(THistoryKey::BackTab));
    for (THistoryPanel P : {THistoryPanel::Hours, THistoryPanel::Totals, THistoryPanel::Speed}) {
        EXPECT_TRUE(View.Key(THistoryKey::Tab));
        EXPECT_EQ(View.FocusPanel(), P);
    }
    EXPECT_FALSE(View.Key(THistoryKey::Tab));
    // An opened day adds its panel at the end.
    EXPECT_TRUE(View.Key(THistoryKey::Enter));
    EXPECT_EQ(View.OpenDay(), test::FixtureToday());
    EXPECT_TRUE(View.Key(THistoryKey::Tab));
    EXPECT_EQ(View.FocusPanel(), THistoryPanel::Day);
    View.SetFocus(false);
    View.SetFocus(true, /*FromEnd=*/true);
    EXPECT_EQ(View.FocusPanel(), THistoryPanel::Day);
}

TEST_F(THistoryWindowViewTest, TheKeyboardSelectsADayAndItsMinutesAndTheirNumbersAreShownAsText) {
    Load();
    View.SetFocus(true);
    Press(THistoryKey::Left);   // a week back: 7 January
    Press(THistoryKey::Up, 2);  // 5 January
    EXPECT_EQ(View.StatusText(),
              "Montag, 05.01.2026: 790 Zeichen in 1 min, 0 Korrekturen (0 je 100 Zeichen), "
              "netto 527 Zeichen/min, Spitzen 1 s / 10 s / 1 min: 900 / 520 / 400 Zeichen/min");
    Press(THistoryKey::Enter);
    EXPECT_EQ(View.OpenDay(), DayNumber(2026, 1, 5));
    Press(THistoryKey::Tab, 4);
    ASSERT_EQ(View.FocusPanel(), THistoryPanel::Day);
    // The day opens at its busiest minute, where both machines typed.
    EXPECT_EQ(View.StatusText(),
              "05.01.2026 14:05: 490 Zeichen, 0 Korrekturen (0 je 100 Zeichen), Spitzen 1 s / "
              "10 s / 1 min: 900 / 520 / 400 Zeichen/min");
    Press(THistoryKey::Right);
    EXPECT_EQ(View.StatusText(),
              "05.01.2026 14:06: 300 Zeichen, 0 Korrekturen (0 je 100 Zeichen), Spitzen 1 s / "
              "10 s / 1 min: 600 / 450 / 300 Zeichen/min");
    Press(THistoryKey::BackTab);  // the speed of the same range
    Press(THistoryKey::End);
    EXPECT_EQ(View.StatusText(),
              "Mittwoch, 14.01.2026: beste Minute 80, beste 10 s 120 Zeichen/min");
    Press(THistoryKey::BackTab);
    Press(THistoryKey::Left, 2);
    EXPECT_EQ(View.StatusText(), "Montag, 12.01.2026: 7.500 Zeichen, Mittel über 7 Tage 1.071");
}

TEST_F(THistoryWindowViewTest, ADayOf300CharactersWith30CorrectionsShowsARateOf10Per100) {
    TMinuteRecord Minute = test::At(2026, 1, 14, 10, 0, 60, 300, 600, 400, 300);
    Minute.ActiveSeconds = 60;
    Minute.Corrections = 30;
    Source.Add("buero", Minute);
    View.Load(test::FixtureToday());
    EXPECT_EQ(View.Bests().TodayCorrections, 30);
    View.SetFocus(true);
    EXPECT_EQ(View.StatusText(),
              "Mittwoch, 14.01.2026: 300 Zeichen in 1 min, 30 Korrekturen (10 je 100 Zeichen), "
              "netto 240 Zeichen/min, Spitzen 1 s / 10 s / 1 min: 600 / 400 / 300 Zeichen/min");
    // In words per minute, five characters a word: every speed, never a count.
    View.SetSpeedUnit(TSpeedUnit::Words);
    EXPECT_EQ(View.StatusText(),
              "Mittwoch, 14.01.2026: 300 Zeichen in 1 min, 30 Korrekturen (10 je 100 Zeichen), "
              "netto 48 Wörter/min, Spitzen 1 s / 10 s / 1 min: 120 / 80 / 60 Wörter/min");
    Press(THistoryKey::Enter);
    Press(THistoryKey::Tab, 4);
    ASSERT_EQ(View.FocusPanel(), THistoryPanel::Day);
    {
        test::TLanguageFor English("en_US.UTF-8");
        EXPECT_EQ(View.StatusText(),
                  "14 Jan 2026 at 10:00: 300 characters, 30 corrections (10 per 100 characters), "
                  "peaks 1 s / 10 s / 1 min: 120 / 80 / 60 words/min");
        View.SetSpeedUnit(TSpeedUnit::Chars);
        EXPECT_EQ(View.StatusText(),
                  "14 Jan 2026 at 10:00: 300 characters, 30 corrections (10 per 100 characters), "
                  "peaks 1 s / 10 s / 1 min: 600 / 400 / 300 chars/min");
    }
}

TEST_F(THistoryWindowViewTest, InEnglishEveryTextOfTheViewIsEnglish) {
    test::TLanguageFor English("en_US.UTF-8");
    View.SetRecording(false);
    View.Load(test::FixtureToday());
    EXPECT_EQ(View.Sentence(),
              "No history yet: Clackwise keeps a record of your speed once you "
              "turn recording on.");
    View.SetRecording(true);
    EXPECT_EQ(View.Sentence(), "No history yet: your days appear here as soon as you type.");

    Load();
    EXPECT_EQ(View.StatusText(),
              "Tab and the arrow keys select; Page Up/Down and the mouse wheel "
              "change the year.");
    View.SetFocus(true);
    Press(THistoryKey::Left);
    Press(THistoryKey::Up, 2);  // 5 January
    EXPECT_EQ(View.StatusText(),
              "Monday, 5 Jan 2026: 790 characters in 1 min, 0 corrections (0 per 100 characters), "
              "net 527 chars/min, peaks 1 s / 10 s / 1 min: 900 / 520 / 400 chars/min");
    Press(THistoryKey::Up, 2);  // 3 January, a Saturday without typing
    EXPECT_EQ(View.StatusText(), "Saturday, 3 Jan 2026: nothing typed");
    Press(THistoryKey::Down, 2);
    Press(THistoryKey::Enter);
    Press(THistoryKey::Tab, 4);
    EXPECT_EQ(View.StatusText(),
              "5 Jan 2026 at 14:05: 490 characters, 0 corrections (0 per 100 characters), peaks "
              "1 s / 10 s / 1 min: 900 / 520 / 400 chars/min");
    Press(THistoryKey::BackTab);
    Press(THistoryKey::End);
    EXPECT_EQ(View.StatusText(), "Wednesday, 14 Jan 2026: best minute 80, best 10 s 120 chars/min");
    Press(THistoryKey::BackTab);
    Press(THistoryKey::Left, 2);
    EXPECT_EQ(View.StatusText(), "Monday, 12 Jan 2026: 7,500 characters, 7-day average 1,071");
    Press(THistoryKey::BackTab);
    Press(THistoryKey::Right, 8);
    EXPECT_EQ(View.StatusText(), "Mondays 8:00–9:00: 7,500 characters (last 4 weeks)");
    View.SetRange(THistoryRange::Everything);
    EXPECT_EQ(View.StatusText(), "Mondays 8:00–9:00: 7,500 characters (all time)");
}

TEST_F(THistoryWindowViewTest, PointingAtAnItemShowsItsNumbers) {
    Load();
    Paint();
    const TViewRect Cell = View.CalendarCellRect(DayNumber(2026, 1, 12));
    EXPECT_TRUE(View.MouseMove(Cell.X + 2, Cell.Y + 2));
    EXPECT_FALSE(View.MouseMove(Cell.X + 3, Cell.Y + 3));  // the same cell
    EXPECT_EQ(View.StatusText().rfind("Montag, 12.01.2026: 7.500 Zeichen in 15 min", 0), 0u)
        << View.StatusText();
    const TViewRect Hour = View.HourCellRect(0, 8);
    EXPECT_TRUE(View.MouseMove(Hour.X + 1, Hour.Y + 1));
    EXPECT_EQ(View.StatusText(), "Montags 8–9 Uhr: 7.500 Zeichen (letzte 4 Wochen)");
    EXPECT_TRUE(View.MouseLeave());
    EXPECT_NE(View.StatusText().find("Tab"), std::string::npos);
    // A click opens the day under the pointer.
    EXPECT_TRUE(View.Click(Cell.X + 2, Cell.Y + 2));
    EXPECT_EQ(View.OpenDay(), DayNumber(2026, 1, 12));
}

TEST_F(THistoryWindowViewTest, EachViewDrawsItsFiguresOnTheFixedHistory) {
    Load();
    View.Key(THistoryKey::Enter);  // without focus: nothing happens
    View.SetFocus(true);
    Press(THistoryKey::Up, 2);  // 12 January
    Press(THistoryKey::Enter);
    View.SetFocus(false);
    Paint();

    // Weekday x hour: Monday 8 o'clock is the busiest; Sunday 3 o'clock is empty.
    EXPECT_EQ(Centre(View.HourCellRect(0, 8)), palette::Heat[5]);
    const TViewRect Empty = View.HourCellRect(6, 3);
    EXPECT_EQ(Centre(Empty), palette::Background);
    EXPECT_EQ(Canvas.Pixel(Empty.X, Empty.Y), palette::EmptyCell);

    // Daily totals: a bar from the bottom for 12 January, none for the 13th.
    const TViewRect Totals = View.PanelRect(THistoryPanel::Totals);
    const auto DayX = [&](const TViewRect& P, TDayNumber Day, bool Centred) {
        const int I = Day - (test::FixtureToday() - 27);
        const int X0 = SpreadStart(I, 28, P.W), X1 = SpreadStart(I + 1, 28, P.W);
        return P.X + (Centred ? (X0 + X1) / 2 : X0 + 1);
    };
    const int Bottom = Totals.Y + Totals.H - 1;
    EXPECT_EQ(Canvas.Pixel(DayX(Totals, DayNumber(2026, 1, 12), false), Bottom), palette::Bars);
    // 7500 on a scale of 10000, the next 1-2-5 step.
    const int BarTop = Bottom - 7500 * (Totals.H - 1) / 10000;
    EXPECT_EQ(Canvas.Pixel(DayX(Totals, DayNumber(2026, 1, 12), false), BarTop), palette::Bars);
    EXPECT_EQ(Canvas.Pixel(DayX(Totals, DayNumber(2026, 1, 12), false), BarTop - 1),
              palette::Background);
    EXPECT_EQ(Canvas.Pixel(DayX(Totals, DayNumber(2026, 1, 13), false), Bottom),
              palette::Background);

    // Speed: a point of each series at 12 January's best minute and 10 s, on
    // a scale of 600 (5 January's 520 rounded up to hundreds).
    const TViewRect Speed = View.PanelRect(THistoryPanel::Speed);
    const int X = DayX(Speed, DayNumber(2026, 1, 12), true);
    const auto YOf = [&](int64_t Rate) {
        return static_cast<int>(Speed.Y + Speed.H - 1 - Rate * (Speed.H - 1) / 600);
    };
    EXPECT_EQ(Canvas.Pixel(X, YOf(250)), palette::Rate60);
    EXPECT_EQ(Canvas.Pixel(X, YOf(375)), palette::Rate10);

    // The opened day: 30 minutes of bars from 8 o'clock, nothing at noon.
    const TViewRect Day = View.PanelRect(THistoryPanel::Day);
    const auto MinuteX = [&](int Minute) { return Day.X + Minute * Day.W / 1440; };
    const int DayBottom = Day.Y + Day.H - 1;
    EXPECT_EQ(Canvas.Pixel(MinuteX(8 * 60 + 10), DayBottom), palette::Bars);
    EXPECT_EQ(Canvas.Pixel(MinuteX(12 * 60), DayBottom), palette::Background);
}

TEST_F(THistoryWindowViewTest, ItReadsAggregatesUntilADayIsOpened) {
    Load();
    EXPECT_EQ(Source.DayQueries, 1);
    EXPECT_EQ(Source.HourQueries, 1);
    EXPECT_EQ(Source.MinuteQueries, 0);  // the day rows name their peaks' minutes
    View.SetFocus(true);
    Paint();
    Press(THistoryKey::Left);
    Press(THistoryKey::Tab);
    View.MouseMove(50, 50);
    View.Wheel(1);
    Paint();
    EXPECT_EQ(Source.DayQueries + Source.HourQueries + Source.MinuteQueries, 2);
    Press(THistoryKey::BackTab);
    Press(THistoryKey::Enter);
    EXPECT_EQ(Source.MinuteQueries, 1);
    View.SetRange(THistoryRange::Everything);
    EXPECT_EQ(Source.HourQueries, 2);
    EXPECT_EQ(Source.DayQueries, 1);
}

TEST_F(THistoryWindowViewTest, EverythingOverYearsIsReadASliceAtATimeNewestFirst) {
    const TDayNumber Today = test::FixtureToday();
    for (TDayNumber Day = Today - 1000; Day <= Today; Day += 3) {
        const TCivilDate D = CivilDate(Day);
        Source.Add("a", test::At(D.Year, D.Month, D.Day, Day % 24, 0, 60, 10 + Day % 50));
    }
    View.Load(Today);
    const int Before = Source.HourQueries;
    View.SetRange(THistoryRange::Everything);
    EXPECT_EQ(Source.HourQueries, Before + 1);  // the newest slice alone
    EXPECT_TRUE(View.ReadsPending());
    View.SetFocus(true);
    Press(THistoryKey::Tab);  // the hours
    EXPECT_NE(View.StatusText().find("gezählt"), std::string::npos) << View.StatusText();
    int Slices = 1;
    while (View.ContinueReading()) ++Slices;
    EXPECT_EQ(Slices,
              (1001 + THistoryWindowView::HourSliceDays - 1) / THistoryWindowView::HourSliceDays);
    EXPECT_FALSE(View.ReadsPending());
    EXPECT_EQ(View.StatusText().find("gezählt"), std::string::npos) << View.StatusText();
    // The slices add up to the whole range read at once.
    const THourSums Whole = Source.HourSums(Today - 1000, Today, "");
    Paint();
    int64_t Highest = 0;
    for (int64_t V : Whole.Chars) Highest = std::max(Highest, V);
    for (int Row = 0; Row < 7; ++Row) {
        for (int Hour = 0; Hour < 24; ++Hour) {
            const int64_t Chars = Whole.At(WeekdayOfRow(Row), Hour);
            if (Chars == 0) continue;
            EXPECT_EQ(Centre(View.HourCellRect(Row, Hour)),
                      palette::Heat[HeatLevel(Chars, Highest)]);
        }
    }
}

TEST_F(THistoryWindowViewTest, ADaylightSavingDayIsDrawnWithItsOwnLength) {
    Source.Add("a", test::At(2026, 3, 29, 0, 30, 60, 10));
    Source.Add("a", test::At(2026, 3, 29, 23, 30, 120, 10));
    View.Load(DayNumber(2026, 3, 30));
    View.SetFocus(true);
    Press(THistoryKey::Up);
    Press(THistoryKey::Enter);
    Paint();
    const TViewRect Day = View.PanelRect(THistoryPanel::Day);
    // 23:30 in summer time is 1350 minutes after midnight in winter time, on
    // an axis of 1380 minutes.
    EXPECT_EQ(Canvas.Pixel(Day.X + 1350 * Day.W / 1380, Day.Y + Day.H - 1), palette::Bars);
    EXPECT_EQ(Canvas.Pixel(Day.X + 1410 * Day.W / 1440, Day.Y + Day.H - 1), palette::Background);
}

TEST_F(THistoryWindowViewTest, UntilADayWithTypingIsOpenedThePlotsAboveHaveItsRoom) {
    Load();
    Paint();
    const TViewRect Totals = View.PanelRect(THistoryPanel::Totals);
    EXPECT_EQ(View.PanelRect(THistoryPanel::Day).H, 0);
    View.SetFocus(true);
    Press(THistoryKey::Up);  // 13 January: nothing typed, one line without axes
    Press(THistoryKey::Enter);
    View.SetFocus(false);
    Paint();
    EXPECT_EQ(View.PanelRect(THistoryPanel::Totals).H, Totals.H);
    // Under the last plot: its labels, its two sentences, the day's line.
    const TViewRect Trend = View.PanelRect(THistoryPanel::Trend);
    for (int Y = Trend.Y + Trend.H + 4 * TBlockFont::LineHeight + 30; Y < View.StatusRect().Y; ++Y)
        for (int X = 0; X < W; ++X)
            ASSERT_EQ(Canvas.Pixel(X, Y), palette::Background) << X << "," << Y;
    View.SetFocus(true);
    Press(THistoryKey::Up, 1);
    Press(THistoryKey::Down, 2);  // today
    Press(THistoryKey::Enter);
    Paint();
    EXPECT_LT(View.PanelRect(THistoryPanel::Totals).H, Totals.H);
    EXPECT_GT(View.PanelRect(THistoryPanel::Day).H, 20);
}

TEST_F(THistoryWindowViewTest, TheLayoutGrowsWithTheCanvas) {
    Load();
    Paint();
    const TViewRect Cell = View.CalendarCellRect(test::FixtureToday()),
                    Hour = View.HourCellRect(0, 0), Totals = View.PanelRect(THistoryPanel::Totals);
    Canvas.Reset(W * 3 / 2, H * 3 / 2, palette::Background);
    View.Paint(Canvas);
    EXPECT_GT(View.CalendarCellRect(test::FixtureToday()).W, Cell.W);
    EXPECT_GT(View.HourCellRect(0, 0).W, Hour.W);
    EXPECT_GT(View.HourCellRect(0, 0).H, Hour.H);
    EXPECT_GT(View.PanelRect(THistoryPanel::Totals).W, Totals.W);
    EXPECT_GT(View.PanelRect(THistoryPanel::Totals).H, Totals.H);
}

TEST_F(THistoryWindowViewTest, TheDayTheClocksGoBackNamesBothPassesOfItsHourWithTheirOffsets) {
    // 27 October 2024: 02:35 in summer time, then 02:35 in winter time.
    Source.Add("a", test::At(2024, 10, 27, 1, 0, 120, 10));
    Source.Add("a", test::At(2024, 10, 27, 2, 35, 120, 40));
    Source.Add("a", test::At(2024, 10, 27, 2, 35, 60, 30));
    Source.Add("a", test::At(2024, 10, 27, 3, 10, 60, 20));
    View.Load(DayNumber(2024, 10, 28));
    View.SetFocus(true);
    Press(THistoryKey::Up);
    Press(THistoryKey::Enter);
    Press(THistoryKey::Tab, 4);
    ASSERT_EQ(View.FocusPanel(), THistoryPanel::Day);
    const char* const Expected[] = {"27.10.2024 01:00: ", "27.10.2024 02:35 (UTC+2): ",
                                    "27.10.2024 02:35 (UTC+1): ", "27.10.2024 03:10: "};
    Press(THistoryKey::Home);
    for (const char* Start : Expected) {
        EXPECT_EQ(View.StatusText().rfind(Start, 0), 0u) << View.StatusText();
        Press(THistoryKey::Right);
    }
    // Both hours are labelled on the axis.
    const TBlockFont Blocks;
    const test::TRecordingFont Recording(Blocks);
    THistoryWindowView Shown(Source, Recording);
    Shown.Load(DayNumber(2024, 10, 28));
    Shown.SetFocus(true);
    Shown.Key(THistoryKey::Up);
    Shown.Key(THistoryKey::Enter);
    Canvas.Reset(W, H, palette::Background);
    Shown.Paint(Canvas);
    const TViewRect Day = Shown.PanelRect(THistoryPanel::Day);
    int Twos = 0;
    for (const auto& D : Recording.Drawn) Twos += D.Text == "02" && D.Y > Day.Y + Day.H;
    EXPECT_EQ(Twos, 2);
}

class TBrokenSource final : public THistorySource {
  public:
    std::vector<std::string> Machines() override { return {"a"}; }
    std::vector<TDayRecord> Days(const std::string&) override {
        throw std::runtime_error("file is not a database");
    }
    THourSums HourSums(TDayNumber, TDayNumber, const std::string&) override { return {}; }
    std::vector<TMinuteRecord> Minutes(TDayNumber, const std::string&) override { return {}; }
};

TEST(HistoryWindowView, AHistoryThatCannotBeReadIsNamedInOneSentence) {
    TBrokenSource Source;
    TBlockFont Font;
    THistoryWindowView View(Source, Font);
    View.Load(test::FixtureToday());
    EXPECT_TRUE(View.ShowsSentence());
    EXPECT_FALSE(View.OffersRecording());
    EXPECT_EQ(View.Sentence(), "Der Verlauf ließ sich nicht lesen: file is not a database");
    {
        test::TLanguageFor English("en");
        View.Load(test::FixtureToday());
        EXPECT_EQ(View.Sentence(), "Could not read the history: file is not a database");
    }
    TCanvas Canvas;
    Canvas.Reset(W, H, palette::Background);
    View.Paint(Canvas);
    EXPECT_FALSE(View.Click(W / 2, H / 2));
}

// A source that answers from memory, or, while it re-reads after a change,
// that it is still reading.
class TRereadingSource final : public THistorySource {
  public:
    TMemoryHistorySource Memory;
    bool Reading = false;
    uint64_t Changes = 0;

    std::vector<std::string> Machines() override { return Memory.Machines(); }
    std::vector<TDayRecord> Days(const std::string& Machine) override {
        Wait();
        return Memory.Days(Machine);
    }
    THourSums HourSums(TDayNumber From, TDayNumber To, const std::string& Machine) override {
        Wait();
        return Memory.HourSums(From, To, Machine);
    }
    std::vector<TMinuteRecord> Minutes(TDayNumber Day, const std::string& Machine) override {
        Wait();
        return Memory.Minutes(Day, Machine);
    }
    uint64_t Revision() override { return Changes; }

  private:
    void Wait() const {
        if (Reading) throw THistoryPending();
    }
};

TEST(HistoryWindowView, AChangeKeepsTheFiguresShownUntilTheNewOnesAreReadWhole) {
    TRereadingSource Source;
    test::AddFixture(Source.Memory);
    test::TBlockFont Font;
    THistoryWindowView View(Source, Font);
    View.Load(test::FixtureToday());
    View.SetFocus(true);
    View.Key(THistoryKey::Enter);  // today's minutes
    const std::string Before = View.StatusText();
    const int64_t TodayBefore = View.Days().back().Chars;

    // A minute written elsewhere: the source reads again, and says so.
    Source.Memory.Add("buero", test::At(2026, 1, 14, 11, 1, 60, 20));
    Source.Reading = true;
    ++Source.Changes;
    EXPECT_TRUE(View.Resume());
    EXPECT_FALSE(View.ShowsSentence());
    EXPECT_EQ(View.StatusText(), Before);
    EXPECT_EQ(View.Days().back().Chars, TodayBefore);

    // Read: the new figures, on the same day.
    Source.Reading = false;
    EXPECT_TRUE(View.Resume());
    EXPECT_EQ(View.Days().back().Chars, TodayBefore + 20);
    EXPECT_EQ(View.OpenDay(), test::FixtureToday());
    EXPECT_FALSE(View.Resume());  // nothing more to read
}

}  // namespace
}  // namespace clackwise
