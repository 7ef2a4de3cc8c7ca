// The window in each language, on the test's X server: every caption and menu
// item in the chosen language (German for German, "C" and a language without
// a catalogue), and each English caption within its designed place.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>
#include <algorithm>
#include <cstdlib>
#include <string>

#include "i18n/Translate.h"
#include "platform/qt/ApplicationQt.h"
#include "tests/support/TempDir.h"
#include "tests/ui/UiTestSupport.h"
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
    return Text;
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
                         [](const auto& Info) {
                             std::string Name;
                             for (char C : std::string(Info.param))
                                 Name += std::isalnum(static_cast<unsigned char>(C)) ? C : '_';
                             return Name;
                         });

}  // namespace
}  // namespace clackwise::test
