// The whole program with a recorded history, as a user meets the window:
// from the tray menu, on a private Xvfb with trayer as the tray.
#include <gtest/gtest.h>

#include <QImage>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "history/HistoryFiles.h"
#include "platform/Canvas.h"
#include "platform/CanvasFont.h"
#include "tests/history-window/HistoryFixture.h"
#include "tests/support/Files.h"
#include "tests/support/ProgramDriver.h"
#include "tests/support/SyntheticHistoryFile.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestClock.h"
#include "tests/support/Trayer.h"
#include "tests/support/Wait.h"
#include "tests/support/XTestKeyboard.h"
#include "tests/tray/TraySupport.h"
#include "ui/history/HistoryDates.h"
#include "ui/history/HistoryPalette.h"
#include "ui/history/HistoryReaderSource.h"
#include "ui/history/HistoryWindowDesign.h"
#include "ui/history/HistoryWindowView.h"

namespace clackwise {
namespace {

using namespace std::chrono_literals;

// The canvas's pixels in a screenshot: the window stands at its designed
// place, as no window manager moves it.
QImage CanvasOnScreen(const QImage& Shot) {
    const TWindowDesign& Design = HistoryWindowDesign();
    const TBounds B = HistoryWindowControl(THistoryControl::PHistory).Bounds;
    return Shot.copy(Design.Left + B.Left, Design.Top + B.Top, B.Width, B.Height)
        .convertToFormat(QImage::Format_RGB32);
}

int DifferentPixels(const QImage& Shot, const TCanvas& Expected) {
    int N = 0;
    for (int Y = 0; Y < Expected.Height(); ++Y)
        for (int X = 0; X < Expected.Width(); ++X)
            N += (Shot.pixel(X, Y) & 0xffffff) != (Expected.Pixel(X, Y) & 0xffffff);
    return N;
}

// Starts the program in Work and opens its history window from the tray
// menu, where "Verlauf anzeigen…" is the fourth item.
void OpenFromTheTray(test::TTrayer& Tray, std::optional<test::TChildProcess>& Program,
                     const std::string& Work) {
    ASSERT_TRUE(Tray.Ready());
    Program.emplace(QStringLiteral(CLACKWISE_PROGRAM), QStringList{}, QString::fromStdString(Work));
    const std::string Display = test::CurrentDisplay().toStdString();
    std::optional<uint32_t> Icon;
    ASSERT_TRUE(test::WaitUntil(
        [&] { return (Icon = test::FindTrayedWindow(Display, "clackwise")).has_value(); }, 15s));
    ASSERT_TRUE(test::WaitUntil(
        [] { return test::VisibleWindow(QStringLiteral("Clackwise")).has_value(); }));
    const QString IconId = QString::number(*Icon);
    const auto Windows = [] {
        return test::Tool(QStringLiteral("xdotool"),
                          {"search", "--onlyvisible", "--class", "clackwise"})
            .count('\n');
    };
    const auto Before = Windows();
    test::Tool(QStringLiteral("xdotool"), {"mousemove", "--window", IconId, "8", "8"});
    test::Tool(QStringLiteral("xdotool"), {"click", "3"});
    ASSERT_TRUE(test::WaitUntil([&] { return Windows() > Before; })) << "the menu did not open";
    test::Tool(QStringLiteral("xdotool"), {"key", "Down", "Down", "Down", "Down", "Return"});
    // The title's dash is not ASCII: a C locale passes it to xdotool as "?".
    ASSERT_TRUE(test::WaitUntil(
        [] { return test::VisibleWindow(QStringLiteral("^Clackwise .* Verlauf$")).has_value(); },
        10s))
        << "the history window did not open";
    // Away from the canvas, so that no hover changes what it shows.
    test::Tool(QStringLiteral("xdotool"), {"mousemove", "0", "0"});
}

TEST(HistoryWindowProgram, OpensFromTheTrayMenuShowsTheTypedDaysAndAKeyboardSelectedDaysNumbers) {
    // Two machines' recorded history in the user's data folder.
    test::TTempDir Data, Work;
    const std::string Folder = Data / "clackwise";
    // The program and this test on one date, whatever the real one: a
    // Wednesday in March, with typed days of the same year before it.
    const TDayNumber Today = DayNumber(2026, 3, 18);
    const int64_t Noon = test::LocalNoon(Today);
    test::SetWallClock(Noon);
    setenv("CLACKWISE_TEST_WALL_CLOCK", std::to_string(Noon).c_str(), 1);
    std::string Error;
    ASSERT_GT(WriteSyntheticHistory(Folder, "buero", Today - 120, Today, 1, 300, Error), 0)
        << Error;
    ASSERT_GT(WriteSyntheticHistory(Folder, "laptop", Today - 40, Today - 3, 2, 200, Error), 0)
        << Error;
    setenv("XDG_DATA_HOME", Data.Path().c_str(), 1);

    test::TTrayer Tray;
    std::optional<test::TChildProcess> Program;
    ASSERT_NO_FATAL_FAILURE(OpenFromTheTray(Tray, Program, Work.Path()));

    // The same view over the same files, drawn here with the same fonts.
    THistoryReaderSource Source(Folder);
    const auto Font = MakeCanvasFont(12);
    THistoryWindowView Expected(Source, *Font);
    test::Answered([&] { return Source.Machines(); });
    Expected.SetRecording(false);
    Expected.Load(Today);
    test::ReadThrough(Expected);
    Expected.SetFocus(true);
    TCanvas Canvas;
    const auto Draw = [&] {
        Canvas.Reset(THistoryWindowView::PreferredWidth, THistoryWindowView::PreferredHeight,
                     palette::Background);
        Expected.Paint(Canvas);
    };
    Draw();
    QImage Shot;
    ASSERT_TRUE(test::WaitUntil(
        [&] {
            Shot = CanvasOnScreen(test::Screenshot());
            return DifferentPixels(Shot, Canvas) == 0;
        },
        10s))
        << DifferentPixels(Shot, Canvas) << " pixels differ";

    // Each typed day of the 12 months ending today has its heat in its cell.
    int64_t Highest = 0;
    const TDayNumber First = MakeLast12Months(Today).FirstDay;
    for (const TDayRecord& D : Expected.Days())
        if (D.Day >= First) Highest = std::max(Highest, D.Chars);
    int Typed = 0;
    for (const TDayRecord& D : Expected.Days()) {
        if (D.Day < First) continue;
        const TViewRect R = Expected.CalendarCellRect(D.Day);
        EXPECT_EQ(Shot.pixel(R.X + R.W / 2, R.Y + R.H / 2) & 0xffffff,
                  palette::Heat[HeatLevel(D.Chars, Highest)] & 0xffffff)
            << FormatDate(D.Day);
        ++Typed;
    }
    EXPECT_GT(Typed, 0);

    // A day chosen with the keyboard: a week back, then the day before; its
    // numbers on the status line, as the view names them.
    test::Tool(QStringLiteral("xdotool"), {"key", "Left", "Up", "Return"});
    for (THistoryKey K : {THistoryKey::Left, THistoryKey::Up, THistoryKey::Enter}) Expected.Key(K);
    test::ReadThrough(Expected);
    ASSERT_EQ(Expected.OpenDay(), Today - 8);
    const std::string Status = Expected.StatusText();
    EXPECT_EQ(Status.rfind(FormatLongDate(Today - 8) + ": ", 0), 0u) << Status;
    Draw();
    ASSERT_TRUE(test::WaitUntil(
        [&] {
            Shot = CanvasOnScreen(test::Screenshot());
            return DifferentPixels(Shot, Canvas) == 0;
        },
        10s))
        << DifferentPixels(Shot, Canvas) << " pixels differ after the keys; expected: " << Status;

    // For the README: the window with a day opened.
    if (const char* Out = std::getenv("CLACKWISE_HISTORY_SHOT")) test::Screenshot().save(Out);

    test::Tool(QStringLiteral("xdotool"), {"key", "Escape"});
    EXPECT_TRUE(test::WaitUntil(
        [] { return !test::VisibleWindow(QStringLiteral("^Clackwise .* Verlauf$")).has_value(); }));
    Program->Stop();
}

// The window as it should be now: the folder's files read afresh, drawn
// here with the same fonts, after the same keys.
struct TExpectedWindow {
    THistoryReaderSource Source;
    std::unique_ptr<TCanvasFont> Font = MakeCanvasFont(12);
    THistoryWindowView View{Source, *Font};
    TCanvas Canvas;

    TExpectedWindow(const std::string& Folder, TDayNumber Today,
                    std::initializer_list<THistoryKey> Keys)
        : Source(Folder) {
        test::Answered([&] { return Source.Machines(); });
        View.Load(Today);
        test::ReadThrough(View);
        View.SetFocus(true);
        for (THistoryKey K : Keys) View.Key(K);
        test::ReadThrough(View);
        Canvas.Reset(THistoryWindowView::PreferredWidth, THistoryWindowView::PreferredHeight,
                     palette::Background);
        View.Paint(Canvas);
    }
    const TDayRecord* Day(TDayNumber D) const {
        for (const TDayRecord& Row : View.Days())
            if (Row.Day == D) return &Row;
        return nullptr;
    }
};

// Waits until the folder holds what Holds looks for and the window on the
// screen shows exactly that.
bool ShowsSoon(const std::string& Folder, TDayNumber Today, std::initializer_list<THistoryKey> Keys,
               const std::function<bool(const TExpectedWindow&)>& Holds,
               std::chrono::seconds Limit) {
    int Differ = -1;
    std::string Seen;
    const bool Shown = test::WaitUntil(
        [&] {
            const TExpectedWindow Expected(Folder, Today, Keys);
            Seen = std::to_string(Expected.View.Days().size()) + " days, last " +
                   (Expected.View.Days().empty()
                        ? std::string("none")
                        : FormatDate(Expected.View.Days().back().Day) + " with " +
                              std::to_string(Expected.View.Days().back().Chars));
            if (!Holds(Expected)) return false;
            const QImage Shot = CanvasOnScreen(test::Screenshot());
            Differ = DifferentPixels(Shot, Expected.Canvas);
            return Differ == 0;
        },
        Limit);
    if (!Shown)
        ADD_FAILURE() << Differ
                      << " pixels differ (-1: the files never held it); the files: " << Seen;
    return Shown;
}

TEST(HistoryWindowProgram, TheOpenWindowShowsAMinuteJustRecordedASyncedFileAndOneThatBroke) {
    test::TTempDir Data, Work;
    const std::string Folder = Data / "clackwise";
    std::filesystem::create_directories(Folder);
    test::WriteFile(history::ChoiceFileIn(Folder, history::ThisMachine()).string(),
                    "[History]\nRecord=1\n");
    // The program's clock 20 s before a local minute ends, far from midnight.
    const TDayNumber Today = DayNumber(2026, 3, 18);
    const int64_t Start = test::LocalNoon(Today) - 20;
    test::SetWallClock(Start);
    setenv("CLACKWISE_TEST_WALL_CLOCK", std::to_string(Start).c_str(), 1);
    setenv("XDG_DATA_HOME", Data.Path().c_str(), 1);

    test::TTrayer Tray;
    std::optional<test::TChildProcess> Program;
    ASSERT_NO_FATAL_FAILURE(OpenFromTheTray(Tray, Program, Work.Path()));
    // No history yet: the window says the days come with typing.
    ASSERT_TRUE(ShowsSoon(
        Folder, Today, {}, [](const auto& E) { return E.View.ShowsSentence(); }, 10s));

    // Typed while the window is open (its canvas ignores letters; the menu's
    // keys count too); the minute is written when it ends on the program's
    // clock, and shown without a reopen.
    test::TXTestKeyboard Keyboard(test::CurrentDisplay().toStdString());
    for (int I = 0; I < 6; ++I) Keyboard.Tap({test::keys::KeyA, test::keys::KeyB});
    Keyboard.Sync();
    ASSERT_TRUE(ShowsSoon(
        Folder, Today, {}, [&](const auto& E) { return E.Day(Today) && E.Day(Today)->Chars >= 12; },
        90s));

    // The user moves to a day a week back; another machine's file comes in
    // by sync, written by another process, and the window shows it there.
    test::Tool(QStringLiteral("xdotool"), {"key", "Left", "Up"});
    const std::initializer_list<THistoryKey> Keys = {THistoryKey::Left, THistoryKey::Up};
    std::string Error;
    ASSERT_GT(WriteSyntheticHistory(Folder, "laptop", Today - 10, Today - 1, 2, 200, Error), 0)
        << Error;
    ASSERT_TRUE(ShowsSoon(
        Folder, Today, Keys,
        [&](const auto& E) { return E.Day(Today - 8) && E.View.SelectedDay() == Today - 8; }, 30s));

    // That file breaks: every figure leaves it out, and the window names it.
    const std::string Laptop = history::HistoryFileIn(Folder, "laptop").string();
    test::WriteFile(Laptop, std::string(std::filesystem::file_size(Laptop), 'x'));
    ASSERT_TRUE(ShowsSoon(
        Folder, Today, Keys,
        [&](const auto& E) {
            return !E.Day(Today - 8) && E.View.ProblemsText().find("laptop") != std::string::npos;
        },
        30s));

    Program->Stop();
}

}  // namespace
}  // namespace clackwise
