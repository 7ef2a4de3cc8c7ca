// The Qt window around the history view, on a private Xvfb.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QPushButton>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>

#include "history/HistoryFiles.h"
#include "history/HistoryStore.h"
#include "tests/history-window/HistoryFixture.h"
#include "tests/support/Child.h"
#include "tests/support/MemoryHistorySource.h"
#include "tests/support/SyntheticHistory.h"
#include "tests/support/SyntheticHistoryFile.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestClock.h"
#include "tests/support/Wait.h"
#include "ui/history/HistoryDates.h"
#include "ui/history/HistoryReaderSource.h"
#include "ui/history/HistoryWindowView.h"
#include "ui/qt/HistoryWindowQt.h"

namespace clackwise {
namespace {

bool WaitShown(QWidget& W) {
    return test::WaitUntil([&] { return W.windowHandle() && W.windowHandle()->isExposed(); },
                           std::chrono::seconds(5));
}

void Key(int Key, Qt::KeyboardModifiers Modifiers = Qt::NoModifier) {
    QWidget* Target = QApplication::focusWidget();
    ASSERT_NE(Target, nullptr);
    QKeyEvent Press(QEvent::KeyPress, Key, Modifiers);
    QApplication::sendEvent(Target, &Press);
}

// Every window here opens on the fixture's today, whatever the real date.
struct HistoryWindowQt : testing::Test {
    void SetUp() override { test::SetWallClock(test::LocalNoon(test::FixtureToday())); }
};

TEST_F(HistoryWindowQt, TabReachesEveryControlAndEveryPanelAndEscCloses) {
    TMemoryHistorySource Source;
    test::AddFixture(Source);
    bool Recording = false;
    THistoryWindowQt Window(Source, {"", [&] { return Recording; }, [&] { Recording = true; }});
    Window.Open();
    ASSERT_TRUE(WaitShown(Window));
    ASSERT_TRUE(test::WaitUntil([&] { return Window.Canvas()->hasFocus(); }));
    EXPECT_EQ(Window.windowTitle(), QStringLiteral("Clackwise – Verlauf"));
    // Two machines' files: the choice is there.
    EXPECT_TRUE(Window.MachineChoice()->isVisible());
    EXPECT_EQ(Window.MachineChoice()->count(), 3);
    EXPECT_EQ(Window.MachineChoice()->itemText(0), QStringLiteral("alle Rechner"));

    // Through the panels, then the buttons, round to the choices.
    EXPECT_EQ(Window.View().FocusPanel(), THistoryPanel::Calendar);
    std::vector<QString> Visited;
    for (int I = 0; I < 9; ++I) {
        Key(Qt::Key_Tab);
        QWidget* F = QApplication::focusWidget();
        if (F == Window.Canvas())
            Visited.push_back(QString::number(static_cast<int>(Window.View().FocusPanel())));
        else if (auto* B = qobject_cast<QPushButton*>(F))
            Visited.push_back(B->text());
        else if (F == Window.MachineChoice())
            Visited.push_back(QStringLiteral("Rechner"));
        else if (F == Window.RangeChoice())
            Visited.push_back(QStringLiteral("Zeitraum"));
        else if (F == Window.WordsChoice())
            Visited.push_back(QStringLiteral("Wörter"));
    }
    EXPECT_EQ(Visited, (std::vector<QString>{"1", "2", "3", "Aufzeichnung &einschalten",
                                             "&Schließen", "Rechner", "Zeitraum", "Wörter", "0"}));

    // One machine chosen: its own numbers only.
    Window.MachineChoice()->setCurrentIndex(2);
    emit Window.MachineChoice()->activated(2);
    EXPECT_EQ(Window.View().Machine(), "laptop");
    EXPECT_EQ(Window.View().Bests().MostChars, 390);

    Window.Canvas()->setFocus();
    Key(Qt::Key_Escape);
    EXPECT_TRUE(test::WaitUntil([&] { return !Window.isVisible(); }));
    // Closed, it holds no file and nothing of it runs: a pause is the test
    // here, since nothing may happen in it.
    EXPECT_EQ(Source.Releases, 1);
    const int Reads = Source.DayQueries + Source.HourQueries + Source.MinuteQueries;
    EXPECT_TRUE(test::HoldsFor(
        [&] { return Source.DayQueries + Source.HourQueries + Source.MinuteQueries == Reads; },
        std::chrono::milliseconds(300)));
    for (const QTimer* Timer : Window.findChildren<QTimer*>()) EXPECT_FALSE(Timer->isActive());
}

TEST_F(HistoryWindowQt, OneMachineHasNoChoiceAndTheEmptyStateOffersRecording) {
    TMemoryHistorySource Source;
    bool Recording = false;
    THistoryWindowQt Window(Source, {"", [&] { return Recording; }, [&] { Recording = true; }});
    Window.Open();
    ASSERT_TRUE(WaitShown(Window));
    EXPECT_FALSE(Window.MachineChoice()->isVisible());
    EXPECT_TRUE(Window.View().ShowsSentence());
    auto* Record = Window.findChild<QPushButton*>();
    ASSERT_NE(Record, nullptr);
    EXPECT_TRUE(Record->isVisible());
    Record->click();
    EXPECT_TRUE(Recording);
    EXPECT_FALSE(Record->isVisible());
    EXPECT_NE(Window.View().Sentence().find("sobald Sie tippen"), std::string::npos);
}

TEST_F(HistoryWindowQt, ItComesBackWhereItWasAndShowsTheViewsPixels) {
    test::TTempDir Dir;
    const std::string Placement = Dir / "history-window.ini";
    TMemoryHistorySource Source;
    const TDayNumber Today = test::FixtureToday();
    GenerateHistory(Today - 500, Today, 7, 300,
                    [&](const TMinuteRecord& M) { Source.Add("buero", M); });
    {
        THistoryWindowQt Window(Source, {Placement, {}, {}});
        Window.Open();
        ASSERT_TRUE(WaitShown(Window));
        Window.move(40, 30);
        Window.resize(800, 760);
        ASSERT_TRUE(test::WaitUntil([&] { return Window.width() == 800; }));
        EXPECT_EQ(Window.View().SpeedUnit(), TSpeedUnit::Chars);
        Window.WordsChoice()->click();
        EXPECT_EQ(Window.View().SpeedUnit(), TSpeedUnit::Words);
        Window.close();
    }
    THistoryWindowQt Window(Source, {Placement, {}, {}});
    Window.Open();
    ASSERT_TRUE(WaitShown(Window));
    EXPECT_EQ(Window.pos(), QPoint(40, 30));
    EXPECT_EQ(Window.size(), QSize(800, 760));
    // Words per minute is kept with the place.
    EXPECT_TRUE(Window.WordsChoice()->isChecked());
    EXPECT_EQ(Window.View().SpeedUnit(), TSpeedUnit::Words);

    // The window shows what the view draws: today's cell has its frame.
    const QImage Shot = Window.Canvas()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const TViewRect Cell = Window.View().CalendarCellRect(Today);
    EXPECT_EQ(Shot.pixel(Cell.X - 1, Cell.Y - 1), qRgb(255, 255, 255));
    // For the README: the window over a synthetic history.
    if (const char* Out = std::getenv("CLACKWISE_HISTORY_SHOT"))
        Window.grab().save(QString::fromLocal8Bit(Out));
}

// The fixture's two machines in their files, and the laptop's held by
// another process with BEGIN EXCLUSIVE (kept in rollback mode, as a copy
// from elsewhere may be): every reader of it blocks until it is let go.
struct THeldHistory : HistoryWindowQt {
    // Given up on well before SQLite's own wait for the lock (2 s) ends.
    static constexpr std::chrono::milliseconds Limit{1200};
    using TClock = std::chrono::steady_clock;

    test::TTempDir Dir;
    TMemoryHistorySource Memory;
    std::string Held;
    std::optional<test::TChild> Holder;
    // The GUI thread's pace, as a timer every 20 ms sees it.
    std::vector<TClock::time_point> Beats;
    QTimer Beat;

    void SetUp() override {
        HistoryWindowQt::SetUp();
        test::AddFixture(Memory);
        for (const std::string Machine : {"buero", "laptop"}) {
            std::vector<history::TMinuteRecord> Rows;
            for (const TDayRecord& D : Memory.Days(Machine))
                for (const TMinuteRecord& M : Memory.Minutes(D.Day, Machine)) Rows.push_back(M);
            history::THistoryStore Store(history::HistoryFileIn(Dir.Path(), Machine));
            ASSERT_TRUE(Store.Write(Rows, int64_t{DayNumber(2026, 2, 1)} * 86400));
        }
        Held = history::Utf8(history::HistoryFileIn(Dir.Path(), "laptop"));
        test::Run({"sqlite3", Held, "PRAGMA journal_mode=DELETE"});
        QObject::connect(&Beat, &QTimer::timeout, [&] { Beats.push_back(TClock::now()); });
    }
    void Hold() {
        Holder.emplace(std::vector<std::string>{"sqlite3", Held, "BEGIN EXCLUSIVE;", "SELECT 1;",
                                                ".shell sleep 60"});
        ASSERT_TRUE(test::WaitUntil([&] {
            return test::Run({"sqlite3", "-readonly", Held, "PRAGMA user_version"}).empty();
        })) << "the file was not locked";
    }
    static std::vector<int64_t> Chars(const std::vector<TDayRecord>& Days) {
        std::vector<int64_t> Each;
        for (const TDayRecord& D : Days) Each.push_back(D.Chars);
        return Each;
    }
    // Named once given up on, the view showing the office's days alone, and
    // the timer never stood still for the read: every gap far below it.
    void ExpectLeftOut(THistoryWindowQt& Window, THistoryReaderSource& Source) {
        ASSERT_TRUE(test::WaitUntil([&] {
            return !Window.View().Waiting() && !Window.View().ShowsSentence();
        })) << Window.View().Sentence();
        Beat.stop();
        const std::vector<std::string> Problems = Source.Problems();
        EXPECT_EQ(std::count_if(Problems.begin(), Problems.end(),
                                [&](const std::string& P) { return P.rfind(Held, 0) == 0; }),
                  1)
            << testing::PrintToString(Problems);
        EXPECT_TRUE(std::any_of(Problems.begin(), Problems.end(), [&](const std::string& P) {
            return P.rfind(Held + ": did not answer within 1200 ms", 0) == 0;
        })) << testing::PrintToString(Problems);
        // The window names it too, by its file name, with its cause.
        const std::string Named = Window.View().ProblemsText();
        EXPECT_EQ(Named.rfind("Nicht gelesen: ", 0), 0u) << Named;
        EXPECT_NE(Named.find(std::filesystem::path(Held).filename().string() +
                             ": did not answer within 1200 ms"),
                  std::string::npos)
            << Named;
        EXPECT_EQ(Named.find(Dir.Path()), std::string::npos) << Named;
        EXPECT_EQ(Chars(Window.View().Days()), Chars(Memory.Days("buero")));
        EXPECT_FALSE(Window.MachineChoice()->isVisible());
        ASSERT_GE(Beats.size(), 2u);
        TClock::duration Longest{};
        for (size_t I = 1; I < Beats.size(); ++I)
            Longest = std::max(Longest, Beats[I] - Beats[I - 1]);
        EXPECT_LT(Longest, Limit / 2);
    }
};

TEST_F(THeldHistory, AFileThatBlocksAtOpeningIsLeftOutWhileTheWindowSaysItIsReading) {
    Hold();
    THistoryReaderSource Source(Dir.Path(), Limit);
    THistoryWindowQt Window(Source, {"", [] { return true; }, {}});
    Beat.start(20);
    Window.Open();
    EXPECT_TRUE(Window.View().ShowsSentence());
    EXPECT_EQ(Window.View().Sentence(), "Der Verlauf wird gelesen …");
    ExpectLeftOut(Window, Source);
}

TEST_F(THeldHistory, AFileThatBlocksLaterIsLeftOutAndTheWindowStaysOnItsRangeAndDay) {
    THistoryReaderSource Source(Dir.Path(), Limit);
    THistoryWindowQt Window(Source, {"", [] { return true; }, {}});
    Window.Open();
    ASSERT_TRUE(test::WaitUntil([&] { return !Window.View().Waiting(); }));
    ASSERT_EQ(Chars(Window.View().Days()), Chars(Memory.Days("")));
    // A day opened, then a range whose hour sums are not read yet.
    Window.Canvas()->setFocus();
    Key(Qt::Key_Left);
    Key(Qt::Key_Return);
    ASSERT_TRUE(test::WaitUntil([&] { return !Window.View().Waiting(); }));
    const TDayNumber Day = test::FixtureToday() - 7;
    ASSERT_EQ(Window.View().OpenDay(), Day);
    Key(Qt::Key_Tab);  // to the hours, whose line names their range
    Hold();
    Beat.start(20);
    Window.RangeChoice()->setCurrentIndex(2);
    EXPECT_TRUE(Window.View().Waiting());
    EXPECT_NE(Window.View().StatusText().find("wird gelesen"), std::string::npos)
        << Window.View().StatusText();
    ExpectLeftOut(Window, Source);
    EXPECT_EQ(Window.View().Range(), THistoryRange::Year);
    EXPECT_EQ(Window.View().OpenDay(), Day);
    EXPECT_EQ(Window.View().SelectedDay(), Day);
    EXPECT_EQ(Window.View().FocusPanel(), THistoryPanel::Hours);
}

}  // namespace
}  // namespace clackwise
