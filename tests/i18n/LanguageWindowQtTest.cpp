// The windows in each language, on the test's X server: every caption and
// menu item of the main window and of the history window in the chosen
// language (German for German, "C" and a language without a catalogue), each
// English caption within its designed place, and every text the history
// window draws inside its canvas and clear of the others.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <QTest>
#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "i18n/Translate.h"
#include "platform/CanvasFont.h"
#include "platform/qt/ApplicationQt.h"
#include "tests/history-window/HistoryFixture.h"
#include "tests/support/MemoryHistorySource.h"
#include "tests/support/SyntheticHistory.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestClock.h"
#include "tests/support/Wait.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/history/HistoryDates.h"
#include "ui/history/HistoryPalette.h"
#include "ui/history/HistoryWindowView.h"
#include "ui/qt/HistoryWindowQt.h"
#include "ui/qt/MainWindowQt.h"

namespace clackwise::test {
namespace {

struct TCaption {
    const char* Name;
    const char* German;
    const char* English;
};

const TCaption Captions[] = {
    {"GAverages", "Gleitender Durchschnitt (chars/min)", "Moving average (chars/min)"},
    {"LC", "Intervall", "Interval"},
    {"LA", "Mom", "Now"},
    {"LM", "Max", "Max"},
    {"C01", "1 sec", "1 sec"},
    {"C10", "10 sec", "10 sec"},
    {"C60", "1 min", "1 min"},
    {"CIgnoreModifiers", "Shift, Alt, Strg ignorieren", "Ignore Shift, Alt, Ctrl"},
    {"LZoom", "Zoom", "Zoom"},
    {"BMinimize", "Minimieren", "Minimize"},
    {"BReset", "Reset", "Reset"},
    {"BClose", "Schließen", "Close"},
    {"MShowWindow", "Clackwise &anzeigen", "&Show Clackwise"},
    {"MReset", "&Zurücksetzen", "&Reset"},
    {"MAutostart", "Beim Anmelden &starten", "Start at &login"},
    {"MQuit", "&Beenden", "&Quit"},
    {"MShowHistory", "Verlauf anzeigen…", "Show history…"},
    {"MRecordHistory", "Verlauf aufzeichnen", "Record history"},
    {"MDeleteHistory", "Verlauf löschen…", "Delete history…"},
    {"MSuggestBreaks", "Pausen vorschlagen", "Suggest breaks"},
};

QString TextOf(QObject* Control) {
    if (auto* L = qobject_cast<QLabel*>(Control)) return L->text();
    if (auto* B = qobject_cast<QAbstractButton*>(Control)) return B->text();
    if (auto* G = qobject_cast<QGroupBox*>(Control)) return G->title();
    if (auto* A = qobject_cast<QAction*>(Control)) return A->text();
    return {};
}

// The width a caption needs in its control, the control's frame included.
int NeededWidth(QWidget* Control, const QString& Caption) {
    const QFontMetrics Metrics(Control->font());
    const int Text = Metrics.horizontalAdvance(QString(Caption).remove(QLatin1Char('&')));
    QStyle* Style = Control->style();
    if (qobject_cast<QCheckBox*>(Control))
        return Style->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, Control) +
               Style->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, Control) + Text;
    if (qobject_cast<QPushButton*>(Control))
        return Text + 2 * Style->pixelMetric(QStyle::PM_ButtonMargin, nullptr, Control);
    if (qobject_cast<QGroupBox*>(Control)) return Text + 2 * Metrics.averageCharWidth();
    if (auto* Combo = qobject_cast<QComboBox*>(Control)) {
        QStyleOptionComboBox Option;
        Option.initFrom(Combo);
        return Style
            ->sizeFromContents(QStyle::CT_ComboBox, &Option, {Text, Metrics.height()}, Combo)
            .width();
    }
    return Text;
}

std::string LocaleName(const ::testing::TestParamInfo<const char*>& Info) {
    std::string Name;
    for (char C : std::string(Info.param))
        Name += std::isalnum(static_cast<unsigned char>(C)) ? C : '_';
    return Name;
}

class LanguageWindow : public ::testing::TestWithParam<const char*> {};

TEST_P(LanguageWindow, EveryCaptionIsInTheChosenLanguageAndFitsItsPlace) {
    const std::string Locale = GetParam();
    SetLanguage(Locale);
    const bool English = Locale.starts_with("en");
    TWorkDir Dir;
    TMessageLog Log;
    TApplication App;
    auto Form = App.CreateForm<TMainWindow>();
    Form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Form.get()));

    for (const TCaption& Caption : Captions) {
        QObject* Control = Form->findChild<QObject*>(QString::fromLatin1(Caption.Name));
        ASSERT_NE(Control, nullptr) << Caption.Name;
        EXPECT_EQ(TextOf(Control), QString::fromUtf8(English ? Caption.English : Caption.German))
            << Locale << ": " << Caption.Name;
        // A translation needs no more room than its place, or than the German
        // text the place was designed for.
        if (auto* Widget = qobject_cast<QWidget*>(Control); Widget && English) {
            const int Room =
                std::max(Widget->width(), NeededWidth(Widget, QString::fromUtf8(Caption.German)));
            EXPECT_LE(NeededWidth(Widget, QString::fromUtf8(Caption.English)), Room)
                << Locale << ": " << Caption.Name << " does not fit its designed place";
        }
    }
    // The screenshot a reviewer looks at.
    Form->grab().save(QString::fromStdString(std::string(CLACKWISE_SCREENSHOT_DIR) + "/window-" +
                                             (English ? "en" : "de") + ".png"));
    Form.reset();
}

INSTANTIATE_TEST_SUITE_P(Locales, LanguageWindow,
                         ::testing::Values("de_DE.UTF-8", "C", "fr_FR.UTF-8", "en_US.UTF-8",
                                           "en_GB"),
                         LocaleName);

// The day the history window opens on: a Wednesday in December, with more
// than a year of history before it.
const TDayNumber ShownToday = DayNumber(2026, 12, 16);

// Two machines' synthetic history up to that day, as the window's picture shows.
void AddTwoMachines(TMemoryHistorySource& Source) {
    const TDayNumber Today = ShownToday;
    GenerateHistory(Today - 420, Today, 7, 300,
                    [&](const TMinuteRecord& M) { Source.Add("buero", M); });
    GenerateHistory(Today - 60, Today, 11, 60,
                    [&](const TMinuteRecord& M) { Source.Add("laptop", M); });
}

class HistoryLanguage : public ::testing::TestWithParam<const char*> {
  protected:
    void SetUp() override {
        SetLanguage(GetParam());
        test::SetWallClock(test::LocalNoon(ShownToday));
    }
    void TearDown() override { SetLanguage("de"); }
    bool English() const { return std::string_view(GetParam()).starts_with("en"); }
};

TEST_P(HistoryLanguage, TheHistoryWindowsCaptionsAreInTheChosenLanguageAndFitTheirPlaces) {
    TMemoryHistorySource Source;
    AddTwoMachines(Source);
    THistoryWindowQt Window(Source, {"", [] { return false; }, {}});
    Window.Open();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Window));
    const auto Expect = [&](const QString& Shown, const char* German, const char* InEnglish) {
        EXPECT_EQ(Shown, QString::fromUtf8(English() ? InEnglish : German)) << GetParam();
    };
    Expect(Window.windowTitle(), "Clackwise – Verlauf", "Clackwise – History");
    Expect(Window.Canvas()->accessibleName(), "Verlauf", "History");

    const TCaption HistoryCaptions[] = {
        {"LMachine", "&Rechner:", "&Machine:"},
        {"LRange", "&Zeitraum:", "&Range:"},
        {"CWords", "&Wörter/min", "&Words/min"},
        {"BRecord", "Aufzeichnung &einschalten", "Turn recording &on"},
        {"BClose", "&Schließen", "&Close"},
    };
    for (const TCaption& Caption : HistoryCaptions) {
        QWidget* Control = Window.findChild<QWidget*>(QString::fromLatin1(Caption.Name));
        ASSERT_NE(Control, nullptr) << Caption.Name;
        EXPECT_TRUE(Control->isVisible()) << Caption.Name;
        Expect(TextOf(Control), Caption.German, Caption.English);
        EXPECT_LE(NeededWidth(Control, TextOf(Control)), Control->width())
            << GetParam() << ": " << Caption.Name << " does not fit its designed place";
    }
    // The choices' items, each within its box.
    const TCaption Items[] = {
        {"CRange", "Letzte 4 Wochen", "Last 4 weeks"},
        {"CRange", "Letzte 3 Monate", "Last 3 months"},
        {"CRange", "Letztes Jahr", "Last 12 months"},
        {"CRange", "Alles", "All time"},
        {"CMachine", "alle Rechner", "all machines"},
    };
    for (size_t I = 0; I < std::size(Items); ++I) {
        auto* Choice = Window.findChild<QComboBox*>(QString::fromLatin1(Items[I].Name));
        ASSERT_NE(Choice, nullptr);
        const int Index = Choice == Window.RangeChoice() ? static_cast<int>(I) : 0;
        Expect(Choice->itemText(Index), Items[I].German, Items[I].English);
        EXPECT_LE(NeededWidth(Choice, Choice->itemText(Index)), Choice->width())
            << GetParam() << ": " << Choice->itemText(Index).toStdString();
    }

    // The canvas speaks the language too: its status line names today once
    // the canvas has the focus, which comes with the window's activation
    // (late on a loaded machine).
    ASSERT_TRUE(clackwise::test::WaitUntil([&] { return Window.Canvas()->hasFocus(); }));
    const std::string Status = Window.View().StatusText();
    EXPECT_EQ(Status.rfind(FormatLongDate(ShownToday) + ": ", 0), 0u) << Status;
    const bool Typed = Status.find(English() ? " characters in " : " Zeichen in ") != Status.npos,
               Untyped = Status.ends_with(English() ? ": nothing typed" : ": nichts getippt");
    EXPECT_TRUE(Typed || Untyped) << Status;
    // The screenshot a reviewer looks at: a day opened, the range a year.
    QTest::keyClick(Window.Canvas(), Qt::Key_Up);
    QTest::keyClick(Window.Canvas(), Qt::Key_Return);
    ASSERT_TRUE(Window.View().OpenDay().has_value());
    Window.RangeChoice()->setCurrentIndex(2);
    const std::string Shot =
        std::string(CLACKWISE_SCREENSHOT_DIR) + "/history-window-" + (English() ? "en" : "de");
    Window.grab().save(QString::fromStdString(Shot + ".png"));
    // And in words per minute.
    Window.WordsChoice()->click();
    ASSERT_EQ(Window.View().SpeedUnit(), TSpeedUnit::Words);
    Window.grab().save(QString::fromStdString(Shot + "-words.png"));
}

// The window's canvas font, noting where each text is drawn.
class TRecordingFont final : public TCanvasFont {
  public:
    struct TDrawn {
        int X, Y, W, H;
        std::string Text;
    };
    TRecordingFont() : Font_(MakeCanvasFont(12)) {}
    int Height() const override { return Font_->Height(); }
    int Width(std::string_view Text) const override { return Font_->Width(Text); }
    void Draw(TCanvas& Canvas, int X, int Y, std::string_view Text, TColor Colour) const override {
        Drawn.push_back({X, Y, Font_->Width(Text), Font_->Height(), std::string(Text)});
        Font_->Draw(Canvas, X, Y, Text, Colour);
    }
    mutable std::vector<TDrawn> Drawn;

  private:
    std::unique_ptr<TCanvasFont> Font_;
};

// Every text inside the canvas, and none running into another on its line
// (a scale's value sits on its grid line, half a line into the title above).
void ExpectTextsFit(const TRecordingFont& Font, int Width, int Height, const std::string& State) {
    const auto& Drawn = Font.Drawn;
    ASSERT_FALSE(Drawn.empty()) << State;
    for (size_t I = 0; I < Drawn.size(); ++I) {
        const auto& A = Drawn[I];
        EXPECT_TRUE(A.X >= 0 && A.Y >= 0 && A.X + A.W <= Width && A.Y + A.H <= Height)
            << State << ": \"" << A.Text << "\" at " << A.X << "," << A.Y << " width " << A.W;
        for (size_t J = I + 1; J < Drawn.size(); ++J) {
            const auto& B = Drawn[J];
            const int Across = std::min(A.X + A.W, B.X + B.W) - std::max(A.X, B.X);
            const int Down = std::min(A.Y + A.H, B.Y + B.H) - std::max(A.Y, B.Y);
            EXPECT_FALSE(Across > 0 && Down > A.H / 2)
                << State << ": \"" << A.Text << "\" runs into \"" << B.Text << "\"";
        }
    }
}

TEST_P(HistoryLanguage, EveryTextOfTheHistoryViewFitsItsPlace) {
    constexpr int W = THistoryWindowView::PreferredWidth, H = THistoryWindowView::PreferredHeight;
    TRecordingFont Font;
    TCanvas Canvas;
    const auto Check = [&](THistoryWindowView& View, const std::string& State) {
        Font.Drawn.clear();
        Canvas.Reset(W, H, palette::Background);
        View.Paint(Canvas);
        ExpectTextsFit(Font, W, H, std::string(GetParam()) + ", " + State);
    };
    {
        TMemoryHistorySource Empty;
        THistoryWindowView View(Empty, Font);
        for (bool Recording : {false, true}) {
            View.SetRecording(Recording);
            View.Load(ShownToday);
            Check(View, Recording ? "no history" : "no history, recording off");
        }
    }
    TMemoryHistorySource Source;
    AddTwoMachines(Source);
    THistoryWindowView View(Source, Font);
    View.SetRecording(false);
    View.Load(ShownToday);
    Check(View, "the hint");
    View.SetFocus(true);
    View.Key(THistoryKey::Up);
    View.Key(THistoryKey::Enter);  // yesterday's minutes
    for (TSpeedUnit Unit : {TSpeedUnit::Chars, TSpeedUnit::Words}) {
        View.SetSpeedUnit(Unit);
        const std::string InUnit = Unit == TSpeedUnit::Words ? "words/min, " : "";
        for (THistoryRange Range : {THistoryRange::FourWeeks, THistoryRange::ThreeMonths,
                                    THistoryRange::Year, THistoryRange::Everything}) {
            View.SetRange(Range);  // everything: still counting, its title says how far
            for (int Panel = 0; Panel < 5; ++Panel) {
                View.Key(THistoryKey::Home);
                Check(View, InUnit + "range " + std::to_string(static_cast<int>(Range)) +
                                ", panel " + std::to_string(static_cast<int>(View.FocusPanel())));
                View.Key(THistoryKey::Tab);
            }
            while (View.Key(THistoryKey::BackTab)) {
            }
        }
    }
    View.SetSpeedUnit(TSpeedUnit::Chars);
    // The longest day the clocks make, and a day without typing.
    TMemoryHistorySource Autumn;
    test::AddFixture(Autumn);
    Autumn.Add("buero", test::At(2025, 10, 26, 1, 30, 120, 300));
    Autumn.Add("buero", test::At(2025, 10, 26, 23, 30, 60, 300));
    THistoryWindowView Fixed(Autumn, Font);
    Fixed.Load(test::FixtureToday());
    Fixed.SetRange(THistoryRange::Everything);
    Fixed.SetFocus(true);
    for (TDayNumber Day = DayNumber(2025, 10, 26); Day < test::FixtureToday(); ++Day)
        Fixed.Key(THistoryKey::Up);
    Fixed.Key(THistoryKey::Enter);
    Check(Fixed, "a day of 25 hours");
    Fixed.Key(THistoryKey::Down);
    Fixed.Key(THistoryKey::Enter);
    Check(Fixed, "a day without typing");
}

INSTANTIATE_TEST_SUITE_P(Locales, HistoryLanguage,
                         ::testing::Values("de_DE.UTF-8", "C", "en_US.UTF-8", "en_GB"), LocaleName);

}  // namespace
}  // namespace clackwise::test
