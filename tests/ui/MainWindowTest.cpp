// The main window in this process, on the test's own X server: its controls
// as designed, the anchors, the start-up and shut-down sequences, the tick,
// the show/hide toggle and the tray menu. No hook library is loaded here, so
// enabling keyboard capture fails as it does when the library is missing.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFontInfo>
#include <QFontMetrics>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "capture/PlonqKbdNtfy.h"
#include "platform/TickClock.h"
#include "platform/qt/ApplicationQt.h"
#include "platform/qt/SpinEditQt.h"
#include "settings/Settings.h"
#include "tests/support/Files.h"
#include "tests/support/TempDir.h"
#include "tests/support/Trayer.h"
#include "tests/support/Wait.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/qt/MainWindowQt.h"
#include "ui/qt/NumberLabelQt.h"

namespace clackwise::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

class MainWindowTest : public ::testing::Test {
  protected:
    MainWindowTest() { App.SetTitle(QStringLiteral("Clackwise")); }

    TMainWindow& Create() {
        Form = App.CreateForm<TMainWindow>();
        return *Form;
    }
    void ShowAndActivate() {
        Form->show();
        Form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(Form.get()));
    }
    QLabel* Label(const char* Name) { return Control<QLabel>(Form.get(), Name); }
    QString LabelText(const char* Name) { return Label(Name)->text(); }

    TWorkDir Dir;
    TMessageLog Log;
    TApplication App;
    std::unique_ptr<TMainWindow> Form;  // destroyed first: its shut-down needs the rest
};

QString TextOf(QWidget* W) {
    if (auto* L = qobject_cast<QLabel*>(W)) return L->text();
    if (auto* B = qobject_cast<QAbstractButton*>(W)) return B->text();
    if (auto* G = qobject_cast<QGroupBox*>(W)) return G->title();
    if (auto* S = qobject_cast<QAbstractSpinBox*>(W)) return S->text();
    return {};
}

struct TControlRow {
    const char* Name;
    const char* Class;
    const char* Parent;
    QRect Bounds;
    const char* Text;
};

const TControlRow DesignedControls[] = {
    {"PBox", "QFrame", "MainForm", {4, 4, 333, 125}, ""},
    {"Box", "clackwise::TPaintBox", "PBox", {2, 2, 329, 121}, ""},
    {"GAverages",
     "QGroupBox",
     "MainForm",
     {4, 136, 185, 93},
     "Gleitender Durchschnitt (chars/min)"},
    {"LC", "QLabel", "GAverages", {26, 20, 40, 13}, "Intervall"},
    {"LA", "QLabel", "GAverages", {104, 20, 25, 13}, "Mom"},
    {"LM", "QLabel", "GAverages", {144, 20, 25, 13}, "Max"},
    {"Bevel1", "QFrame", "GAverages", {24, 36, 153, 9}, ""},
    {"Bevel2", "QFrame", "GAverages", {96, 20, 9, 65}, ""},
    {"Bevel3", "QFrame", "GAverages", {136, 20, 9, 65}, ""},
    {"C01", "QCheckBox", "GAverages", {8, 39, 57, 17}, "1 sec"},
    {"C10", "QCheckBox", "GAverages", {8, 55, 57, 17}, "10 sec"},
    {"C60", "QCheckBox", "GAverages", {8, 71, 57, 17}, "1 min"},
    {"A01", "clackwise::TNumberLabel", "GAverages", {104, 40, 25, 13}, "0"},
    {"A10", "clackwise::TNumberLabel", "GAverages", {104, 56, 25, 13}, "0"},
    {"A60", "clackwise::TNumberLabel", "GAverages", {104, 72, 25, 13}, "0"},
    {"M01", "clackwise::TNumberLabel", "GAverages", {144, 40, 25, 13}, "0"},
    {"M10", "clackwise::TNumberLabel", "GAverages", {144, 56, 25, 13}, "0"},
    {"M60", "clackwise::TNumberLabel", "GAverages", {144, 72, 25, 13}, "0"},
    {"CIgnoreModifiers",
     "QCheckBox",
     "MainForm",
     {196, 136, 145, 17},
     "Shift, Alt, Strg ignorieren"},
    {"LZoom", "QLabel", "MainForm", {198, 177, 26, 13}, "Zoom"},
    {"CZoom", "clackwise::TSpinEdit", "MainForm", {228, 174, 35, 22}, "2"},
    {"BMinimize", "QPushButton", "MainForm", {270, 172, 67, 25}, "Minimieren"},
    {"BReset", "QPushButton", "MainForm", {196, 204, 67, 25}, "Reset"},
    {"BClose", "QPushButton", "MainForm", {270, 204, 67, 25}, "Schließen"},
};

TEST_F(MainWindowTest, ControlsAsDesigned) {
    Create();
    ShowAndActivate();
    for (const TControlRow& Row : DesignedControls) {
        SCOPED_TRACE(Row.Name);
        QWidget* W = Control<QWidget>(Form.get(), Row.Name);
        ASSERT_NE(W, nullptr);
        EXPECT_STREQ(W->metaObject()->className(), Row.Class);
        EXPECT_EQ(W->parentWidget()->objectName().toStdString(), Row.Parent);
        EXPECT_EQ(W->geometry(), Row.Bounds);
        EXPECT_EQ(TextOf(W), QString::fromUtf8(Row.Text));
        EXPECT_TRUE(W->isVisible());
    }
    for (const char* Name : {"LA", "LM", "A01", "A10", "A60", "M01", "M10", "M60"})
        EXPECT_EQ(Label(Name)->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight) << Name;
    for (const char* Name : {"LC", "LZoom"})
        EXPECT_EQ(Label(Name)->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignLeft) << Name;
    EXPECT_FALSE(Control<QCheckBox>(Form.get(), "C01")->isChecked());
    EXPECT_TRUE(Control<QCheckBox>(Form.get(), "C10")->isChecked());
    EXPECT_TRUE(Control<QCheckBox>(Form.get(), "C60")->isChecked());
    EXPECT_TRUE(Control<QCheckBox>(Form.get(), "CIgnoreModifiers")->isChecked());

    auto* PBox = Control<QFrame>(Form.get(), "PBox");
    EXPECT_EQ(PBox->frameShape(), QFrame::Panel);
    EXPECT_EQ(PBox->frameShadow(), QFrame::Sunken);
    EXPECT_EQ(PBox->palette().color(QPalette::Window), QColor(Qt::black));
    EXPECT_EQ(Control<QFrame>(Form.get(), "Bevel1")->frameShape(), QFrame::HLine);
    EXPECT_EQ(Control<QFrame>(Form.get(), "Bevel2")->frameShape(), QFrame::VLine);

    auto* Timer = Control<QTimer>(Form.get(), "UpdateTimer");
    EXPECT_EQ(Timer->interval(), 1000);
}

TEST_F(MainWindowTest, WindowAsDesigned) {
    Create();
    ShowAndActivate();
    EXPECT_EQ(Form->windowTitle(), QStringLiteral("Clackwise"));
    // No window manager here: the client area sits exactly where it asks.
    EXPECT_EQ(Form->geometry(), QRect(155, 87, 341, 233));
    EXPECT_EQ(Form->minimumSize(), QSize(341, 100));
    const Qt::WindowFlags Flags = Form->windowFlags();
    EXPECT_FALSE(Flags & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(Flags & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(Flags & Qt::WindowCloseButtonHint);
    EXPECT_TRUE(Flags & Qt::WindowSystemMenuHint);
    EXPECT_EQ(Form->palette().color(QPalette::Window), Form->palette().color(QPalette::Button));
    EXPECT_EQ(Form->font().pixelSize(), 11);
    EXPECT_EQ(QFontInfo(Form->font()).family(), QStringLiteral("Tahoma"))
        << "fonts-wine (scripts/install-deps.sh) carries the Tahoma the window asks for";
    EXPECT_EQ(QApplication::focusWidget(), Control<QWidget>(Form.get(), "PBox"));
}

TEST_F(MainWindowTest, TabWalksTheControlsInOrder) {
    Create();
    ShowAndActivate();
    Control<QWidget>(Form.get(), "CIgnoreModifiers")->setFocus(Qt::TabFocusReason);
    std::vector<std::string> Visited;
    for (int i = 0; i < 9; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        Visited.push_back(QApplication::focusWidget()->objectName().toStdString());
    }
    // All nine stops, the graph panel among them, and round to the first.
    EXPECT_THAT(Visited, ElementsAre("C01", "C10", "C60", "BReset", "PBox", "CZoom", "BMinimize",
                                     "BClose", "CIgnoreModifiers"));
}

TEST_F(MainWindowTest, AnchoredControlsFollowTheWindow) {
    Create();
    ShowAndActivate();
    Form->resize(500, 400);  // 159 wider, 167 higher
    ASSERT_TRUE(WaitUntil([&] { return Form->size() == QSize(500, 400); }));
    const struct {
        const char* Name;
        QRect Bounds;
    } Grown[] = {
        {"PBox", {4, 4, 492, 292}},        {"Box", {2, 2, 488, 288}},
        {"GAverages", {4, 303, 185, 93}},  {"CIgnoreModifiers", {196, 303, 145, 17}},
        {"LZoom", {198, 344, 26, 13}},     {"CZoom", {228, 341, 35, 22}},
        {"BMinimize", {429, 339, 67, 25}}, {"BReset", {196, 371, 67, 25}},
        {"BClose", {429, 371, 67, 25}},    {"A01", {104, 40, 25, 13}},
    };
    for (const auto& Row : Grown)
        EXPECT_EQ(Control<QWidget>(Form.get(), Row.Name)->geometry(), Row.Bounds) << Row.Name;

    // Never smaller than the minimum; the graph panel then has no height left.
    Form->resize(10, 10);
    ASSERT_TRUE(WaitUntil([&] { return Form->size() == QSize(341, 100); }));
    EXPECT_EQ(Control<QWidget>(Form.get(), "PBox")->geometry(), QRect(4, 4, 333, 0));
    EXPECT_EQ(Control<QWidget>(Form.get(), "GAverages")->geometry(), QRect(4, 3, 185, 93));
    EXPECT_EQ(Control<QWidget>(Form.get(), "BClose")->geometry(), QRect(270, 71, 67, 25));
}

TEST_F(MainWindowTest, StartupWithoutHookShowsOneErrorOpensAndNeverTicks) {
    Create();
    ASSERT_EQ(Log.Messages.size(), 1u);
    EXPECT_EQ(Log.Messages[0].Text, "Could not install keyboard hook");
    EXPECT_EQ(Log.Messages[0].Caption, "Clackwise");

    // The steps before the failing one ran, the timer after it never started.
    EXPECT_TRUE(App.ShowMainForm);
    EXPECT_EQ(Form->Form().GetMeter().KeyHead, 2047);
    EXPECT_TRUE(Form->Form().GetMeter().IgnoreModifiers);
    EXPECT_EQ(Form->Form().GetZoom(), 2);
    const TNotifyIconData& Icon = Form->Form().GetIconData();
    EXPECT_EQ(Icon.cbSize, 88u);
    EXPECT_EQ(Icon.hWnd, static_cast<uintptr_t>(Form->winId()));
    EXPECT_EQ(Icon.uID, 2069u);
    EXPECT_EQ(static_cast<uint32_t>(Icon.uFlags), 7u);
    EXPECT_EQ(Icon.uCallbackMessage, 3093u);
    EXPECT_FALSE(Form->Form().GetKeyNotify().GetEnabled());
    EXPECT_FALSE(Control<QTimer>(Form.get(), "UpdateTimer")->isActive());

    ShowAndActivate();
    // Through a tick, the labels stay at 0.
    EXPECT_TRUE(HoldsFor(
        [&] {
            for (const char* Name : {"A01", "A10", "A60", "M01", "M10", "M60"})
                if (LabelText(Name) != QStringLiteral("0")) return false;
            return true;
        },
        std::chrono::milliseconds(1500)));
    for (const char* Name : {"A01", "A10", "A60", "M01", "M10", "M60"})
        EXPECT_EQ(LabelText(Name), QStringLiteral("0")) << Name;
    EXPECT_STREQ(Form->Form().GetIconData().szTip, "Clackwise");
    EXPECT_EQ(Log.Messages.size(), 1u);
}

// Each number label's designed place, and how far left it may grow: to the
// end of the line of the bevel on its left.
struct TNumberPlace {
    const char* Name;
    QRect Designed;
    int LeftLimit;
};
const TNumberPlace NumberLabels[] = {
    {"A01", {104, 40, 25, 13}, 98},  {"A10", {104, 56, 25, 13}, 98},
    {"A60", {104, 72, 25, 13}, 98},  {"M01", {144, 40, 25, 13}, 138},
    {"M10", {144, 56, 25, 13}, 138}, {"M60", {144, 72, 25, 13}, 138},
};

// Fast rates reach five digits and maxima from the file ten or eleven
// characters: every one is shown whole, right-aligned where the designed label
// ends, and no wider than the room up to the bevel's line. Four digits or
// fewer keep the designed label exactly.
// The number labels draw from glyphs laid out once and paint their own
// background; the group box they sit in must look as it does with a plain
// label in their place.
TEST_F(MainWindowTest, NumberLabelsLookLikePlainLabels) {
    Create();
    ShowAndActivate();
    auto* Number = Control<clackwise::TNumberLabel>(Form.get(), "A01");
    QWidget* Group = Number->parentWidget();
    QLabel Plain(Group);
    for (const char* Text : {"0", "7", "180", "2047", "-7", "15000"}) {
        SCOPED_TRACE(Text);
        Number->SetNumber(QString::fromLatin1(Text));
        Plain.setText(Number->text());
        Plain.setFont(Number->font());
        Plain.setAlignment(Number->alignment());
        Plain.setGeometry(Number->geometry());
        Plain.hide();
        Number->show();
        const QImage WithNumber = Group->grab().toImage();
        Number->hide();
        Plain.show();
        const QImage WithPlain = Group->grab().toImage();
        // The same pixels lit in the same places; only the edges' smoothing
        // may differ by a shade, as text drawn on a known background blends.
        ASSERT_EQ(WithNumber.size(), WithPlain.size());
        int Different = 0, Darkest = 0;
        for (int Y = 0; Y < WithPlain.height(); ++Y)
            for (int X = 0; X < WithPlain.width(); ++X) {
                const QColor A = WithNumber.pixelColor(X, Y), B = WithPlain.pixelColor(X, Y);
                const int Delta =
                    std::max({std::abs(A.red() - B.red()), std::abs(A.green() - B.green()),
                              std::abs(A.blue() - B.blue())});
                Different += Delta > 0;
                Darkest = std::max(Darkest, Delta);
            }
        EXPECT_LE(Darkest, 8) << Different << " pixels differ";
        Plain.hide();
        Number->show();
    }
}

TEST_F(MainWindowTest, NumbersOfEveryLengthAreShownWholeAndRightAligned) {
    for (const char* Maxima :
         {"Max01=2147483647\nMax10=-2147483648\nMax60=15000\n",
          "Max01=9999\nMax10=-999\nMax60=12282\n", "Max01=122880\nMax10=0\nMax60=99999\n"}) {
        SCOPED_TRACE(Maxima);
        WriteFile(Dir / "Clackwise.ini", std::string("[Clackwise]\n") + Maxima);
        Create();
        ShowAndActivate();
        const auto CheckLabels = [&] {
            for (const TNumberPlace& Number : NumberLabels) {
                SCOPED_TRACE(Number.Name);
                QLabel* L = Label(Number.Name);
                const QRect Bounds = L->geometry();
                const int Needed = QFontMetrics(L->font()).horizontalAdvance(L->text());
                EXPECT_EQ(L->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
                EXPECT_EQ(Bounds.right(), Number.Designed.right()) << "right-aligned as designed";
                EXPECT_LE(Needed, L->contentsRect().width())
                    << L->text().toStdString() << " cut off";
                if (L->text().size() <= 4) {
                    EXPECT_EQ(Bounds, Number.Designed);
                    EXPECT_EQ(L->font(), Form->font());
                } else {
                    EXPECT_GE(Bounds.left(), Number.LeftLimit);
                    EXPECT_EQ(Bounds.top(), Number.Designed.top());
                    EXPECT_EQ(Bounds.height(), Number.Designed.height());
                    EXPECT_EQ(L->font().pixelSize(), 11) << "as high as the rest";
                    if (L->text().size() == 5) {
                        EXPECT_EQ(L->font(), Form->font())
                            << "five digits fit at the designed size";
                    }
                }
            }
        };
        CheckLabels();  // the maxima from the file
        // A full key log within the last second: 2047 keys, 122820 per minute.
        bool Discard = false;
        for (int i = 0; i < 2047; ++i)
            Form->Form().KeyNotifyKeyboardMessage(nullptr, 'A', 0x001E0001, Discard);
        Form->Form().UpdateTimerTimer(nullptr);
        EXPECT_EQ(LabelText("A01"), QStringLiteral("122820"));
        EXPECT_EQ(LabelText("A10"), QStringLiteral("12282"));
        EXPECT_EQ(LabelText("A60"), QStringLiteral("2047"));
        CheckLabels();
        Form.reset();
    }
}

// A label that grew for a long number goes back to its designed place for a
// short one.
TEST_F(MainWindowTest, NumberLabelsReturnToTheirDesignAfterAReset) {
    WriteFile(Dir / "Clackwise.ini", "[Clackwise]\nMax01=2147483647\nMax60=15000\n");
    Create();
    ShowAndActivate();
    ASSERT_NE(Label("M01")->geometry(), NumberLabels[3].Designed);
    QTest::mouseClick(Control<QPushButton>(Form.get(), "BReset"), Qt::LeftButton);
    for (const TNumberPlace& Number : NumberLabels) {
        EXPECT_EQ(Label(Number.Name)->geometry(), Number.Designed) << Number.Name;
        EXPECT_EQ(Label(Number.Name)->font(), Form->font()) << Number.Name;
    }
}

TEST_F(MainWindowTest, StoredSettingsAreAppliedAndWrittenBack) {
    WriteFile(Dir / "Clackwise.ini",
              "[Other]\nKeep=me\n[Clackwise]\nIgnoreModifiers=0\nZoom=25\n"
              "Max01=0x10\nMax10=500\nMax60=-7\n");
    Create();
    EXPECT_FALSE(Control<QCheckBox>(Form.get(), "CIgnoreModifiers")->isChecked());
    EXPECT_FALSE(Form->Form().GetMeter().IgnoreModifiers);
    EXPECT_EQ(Control<TSpinEdit>(Form.get(), "CZoom")->Value(), 10);
    EXPECT_EQ(Form->Form().GetZoom(), 10);
    EXPECT_EQ(Form->Form().GetMeter().Max01, 16);
    EXPECT_EQ(Form->Form().GetMeter().Max10, 500);
    EXPECT_EQ(Form->Form().GetMeter().Max60, -7);
    EXPECT_EQ(LabelText("M01"), QStringLiteral("16"));
    EXPECT_EQ(LabelText("M10"), QStringLiteral("500"));
    EXPECT_EQ(LabelText("M60"), QStringLiteral("-7"));
    EXPECT_EQ(LabelText("A10"), QStringLiteral("0"));

    ShowAndActivate();
    Form.reset();
    const TSettings Written = ReadSettings();
    EXPECT_FALSE(Written.Minimized);
    EXPECT_FALSE(Written.IgnoreModifiers);
    EXPECT_EQ(Written.Zoom, 10);
    EXPECT_EQ(Written.Max01, 16);
    EXPECT_EQ(Written.Max10, 500);
    EXPECT_EQ(Written.Max60, -7);
    EXPECT_THAT(ReadFile(Dir / "Clackwise.ini"), HasSubstr("[Other]\nKeep=me\n"));
}

TEST_F(MainWindowTest, HiddenWindowIsWrittenAsMinimized) {
    Create();
    ShowAndActivate();
    Form->hide();
    Form.reset();
    EXPECT_TRUE(ReadSettings().Minimized);
}

TEST_F(MainWindowTest, EndedBeforeTheLoopShowedItTheWindowCountsAsShown) {
    Create();  // its start-up error box is where a SIGTERM would end it
    App.RequestClose();
    EXPECT_EQ(App.Run(), 0);
    Form.reset();
    EXPECT_FALSE(ReadSettings().Minimized);

    // A hidden start stays hidden.
    TTrayer Tray;
    ASSERT_TRUE(Tray.Ready());
    WriteFile(Dir / "Clackwise.ini", "[Clackwise]\nMinimized=1\n");
    TApplication Second;
    Form = Second.CreateForm<TMainWindow>();
    ASSERT_FALSE(Second.ShowMainForm);
    Second.RequestClose();
    Second.Run();
    Form.reset();
    EXPECT_TRUE(ReadSettings().Minimized);
}

TEST_F(MainWindowTest, HiddenStartOnlyWithATrayToReturnFrom) {
    WriteFile(Dir / "Clackwise.ini", "[Clackwise]\nMinimized=1\n");
    Create();
    EXPECT_TRUE(App.ShowMainForm) << "no tray on this display";
    Form.reset();

    TTrayer Tray;
    ASSERT_TRUE(Tray.Ready());
    WriteFile(Dir / "Clackwise.ini", "[Clackwise]\nMinimized=1\n");
    Create();
    EXPECT_FALSE(App.ShowMainForm);
}

TEST_F(MainWindowTest, SettingsWriteErrorIsShownAndShutDownEnds) {
    ASSERT_TRUE(QDir(QString::fromStdString(Dir.Path())).mkdir(QStringLiteral("Clackwise.ini")));
    Create();
    EXPECT_EQ(Form->Form().GetZoom(), 2) << "an unreadable file gives the defaults";
    Form.reset();
    ASSERT_EQ(Log.Messages.size(), 2u);
    EXPECT_THAT(Log.Messages[1].Text, HasSubstr("kann nicht geschrieben werden"));
    EXPECT_EQ(Log.Messages[1].Caption, "Clackwise");
}

TEST_F(MainWindowTest, TickShowsRatesAndRewritesOnlyChangedMaxima) {
    Create();
    ShowAndActivate();
    bool Discard = false;
    for (int i = 0; i < 3; ++i)
        Form->Form().KeyNotifyKeyboardMessage(nullptr, 'A', 0x001E0001, Discard);
    Form->Form().KeyNotifyKeyboardMessage(nullptr, 'A', static_cast<int32_t>(0xC01E0001u), Discard);
    Form->Form().KeyNotifyKeyboardMessage(nullptr, 16, 0x002A0001, Discard);  // Shift, ignored
    EXPECT_FALSE(Discard);
    Form->Form().UpdateTimerTimer(nullptr);
    EXPECT_EQ(LabelText("A01"), QStringLiteral("180"));
    EXPECT_EQ(LabelText("A10"), QStringLiteral("18"));
    EXPECT_EQ(LabelText("A60"), QStringLiteral("3"));
    EXPECT_EQ(LabelText("M01"), QStringLiteral("180"));
    EXPECT_EQ(LabelText("M10"), QStringLiteral("18"));
    EXPECT_EQ(LabelText("M60"), QStringLiteral("3"));
    EXPECT_STREQ(Form->Form().GetIconData().szTip,
                 "Clackwise\rMom: 180 / 18 / 3\rMax: 180 / 18 / 3");

    // Rates equal to their maxima leave the maxima's labels alone.
    Label("M10")->setText(QStringLiteral("untouched"));
    Form->Form().UpdateTimerTimer(nullptr);
    EXPECT_EQ(LabelText("M10"), QStringLiteral("untouched"));
    EXPECT_EQ(LabelText("A10"), QStringLiteral("18"));

    // Unticking the box counts the modifier keys too.
    QTest::mouseClick(Control<QCheckBox>(Form.get(), "CIgnoreModifiers"), Qt::LeftButton);
    EXPECT_FALSE(Form->Form().GetMeter().IgnoreModifiers);
    Form->Form().KeyNotifyKeyboardMessage(nullptr, 17, 0x001D0001, Discard);
    EXPECT_EQ(Form->Form().GetMeter().CountWithin(GetTickCount(), 10000), 4);
}

TEST_F(MainWindowTest, ResetClearsMeterAndLabels) {
    Create();
    ShowAndActivate();
    bool Discard = false;
    Form->Form().KeyNotifyKeyboardMessage(nullptr, 'A', 1, Discard);
    Form->Form().UpdateTimerTimer(nullptr);
    ASSERT_EQ(LabelText("M01"), QStringLiteral("60"));
    QTest::mouseClick(Control<QPushButton>(Form.get(), "BReset"), Qt::LeftButton);
    for (const char* Name : {"A01", "A10", "A60", "M01", "M10", "M60"})
        EXPECT_EQ(LabelText(Name), QStringLiteral("0")) << Name;
    EXPECT_EQ(Form->Form().GetMeter().Max01, 0);
    EXPECT_EQ(Form->Form().GetMeter().SampleCount(), 0);
    EXPECT_EQ(Form->Form().GetMeter().CountWithin(GetTickCount(), 60000), 0);
    EXPECT_EQ(Form->Form().GetMeter().KeyHead, 2046) << "a reset leaves the log's head where it is";
}

TEST_F(MainWindowTest, TrayMenuAsDesigned) {
    Create();
    auto* Menu = Control<QMenu>(Form.get(), "IconPopup");
    const QList<QAction*> Items = Menu->actions();
    ASSERT_EQ(Items.size(), 11);
    EXPECT_EQ(Items[0]->objectName(), QStringLiteral("MShowWindow"));
    EXPECT_EQ(Items[0]->text(), QStringLiteral("Clackwise &anzeigen"));
    EXPECT_TRUE(Items[0]->isCheckable());
    EXPECT_TRUE(Items[0]->font().bold());
    EXPECT_EQ(Menu->defaultAction(), Items[0]);
    EXPECT_EQ(Items[1]->objectName(), QStringLiteral("MReset"));
    EXPECT_EQ(Items[1]->text(), QStringLiteral("&Zurücksetzen"));
    EXPECT_EQ(Items[2]->objectName(), QStringLiteral("N1"));
    EXPECT_TRUE(Items[2]->isSeparator());
    EXPECT_EQ(Items[3]->objectName(), QStringLiteral("MQuit"));
    EXPECT_EQ(Items[3]->text(), QStringLiteral("&Beenden"));
    // The typing history's items, below a separator of their own.
    EXPECT_TRUE(Items[4]->isSeparator());
    EXPECT_EQ(Items[5]->text(), QStringLiteral("Verlauf anzeigen…"));
    EXPECT_EQ(Items[6]->text(), QStringLiteral("Verlauf aufzeichnen"));
    EXPECT_TRUE(Items[6]->isCheckable());
    EXPECT_FALSE(Items[6]->isChecked()) << "off until the user turns it on";
    EXPECT_EQ(Items[7]->text(), QStringLiteral("Verlauf löschen…"));
    EXPECT_EQ(Items[8]->objectName(), QStringLiteral("MSuggestBreaks"));
    EXPECT_EQ(Items[8]->text(), QStringLiteral("Pausen vorschlagen"));
    EXPECT_TRUE(Items[8]->isCheckable());
    EXPECT_FALSE(Items[8]->isChecked()) << "off until the user turns it on";
    // Then the start at login, below one more.
    EXPECT_TRUE(Items[9]->isSeparator());
    EXPECT_EQ(Items[10]->objectName(), QStringLiteral("MAutostart"));
    EXPECT_EQ(Items[10]->text(), QStringLiteral("Beim Anmelden &starten"));
    EXPECT_TRUE(Items[10]->isCheckable());
    EXPECT_FALSE(Menu->isVisible()) << "opens only when asked";
}

TEST_F(MainWindowTest, ToggleHidesAndShowsFromButtonTrayAndMenu) {
    TTrayer Tray;
    ASSERT_TRUE(Tray.Ready());
    Create();
    ShowAndActivate();
    auto* Menu = Control<QMenu>(Form.get(), "IconPopup");
    auto* ShowItem = Control<QAction>(Form.get(), "MShowWindow");

    QTest::mouseClick(Control<QPushButton>(Form.get(), "BMinimize"), Qt::LeftButton);
    EXPECT_FALSE(Form->isVisible());
    Form->Form().WMTrayIcon(2069, 515);  // double-click
    EXPECT_TRUE(Form->isVisible());
    Form->Form().WMTrayIcon(2069, 515);
    EXPECT_FALSE(Form->isVisible());
    Form->Form().WMTrayIcon(2069, 513);  // any other mouse message: nothing
    Form->Form().WMTrayIcon(2069, 514);
    EXPECT_FALSE(Form->isVisible());

    // The right button opens the menu; its first item is checked exactly
    // while the window is visible.
    for (const bool Visible : {false, true}) {
        Form->setVisible(Visible);
        Form->Form().WMTrayIcon(2069, 517);
        ASSERT_TRUE(WaitUntil([&] { return Menu->isVisible(); }));
        EXPECT_EQ(ShowItem->isChecked(), Visible);
        Menu->hide();
    }
    ShowItem->trigger();
    EXPECT_FALSE(Form->isVisible());
    ShowItem->trigger();
    EXPECT_TRUE(Form->isVisible());

    Control<QAction>(Form.get(), "MQuit")->trigger();
    EXPECT_TRUE(App.Terminated());
    EXPECT_TRUE(Form->isVisible()) << "closing ends the loop; the window stays until destroyed";
}

TEST_F(MainWindowTest, AMinimisedWindowComesBackAtTheFirstDoubleClickOrMenuChoice) {
    TTrayer Tray;
    ASSERT_TRUE(Tray.Ready());
    Create();
    ShowAndActivate();
    auto* Menu = Control<QMenu>(Form.get(), "IconPopup");
    auto* ShowItem = Control<QAction>(Form.get(), "MShowWindow");
    const auto Shown = [&] { return Form->isVisible() && !Form->isMinimized(); };

    // As the title bar's button leaves it.
    Form->showMinimized();
    ASSERT_TRUE(Form->isMinimized());
    Form->Form().WMTrayIcon(2069, 517);
    ASSERT_TRUE(WaitUntil([&] { return Menu->isVisible(); }));
    EXPECT_FALSE(ShowItem->isChecked()) << "a minimised window is not shown";
    Menu->hide();
    Form->Form().WMTrayIcon(2069, 515);
    EXPECT_TRUE(Shown());

    Form->showMinimized();
    ShowItem->trigger();
    EXPECT_TRUE(Shown());
    Form->Form().WMTrayIcon(2069, 515);
    EXPECT_FALSE(Form->isVisible()) << "a shown window is hidden as before";

    // Minimised at exit is still recorded as not hidden.
    ShowItem->trigger();
    Form->showMinimized();
    Control<QAction>(Form.get(), "MQuit")->trigger();
    Form.reset();
    EXPECT_FALSE(ReadSettings().Minimized);
}

TEST_F(MainWindowTest, QuitFromTheMenuWhileHiddenIsWrittenAsMinimized) {
    TTrayer Tray;
    ASSERT_TRUE(Tray.Ready());
    Create();
    ShowAndActivate();
    QTest::mouseClick(Control<QPushButton>(Form.get(), "BMinimize"), Qt::LeftButton);
    Control<QAction>(Form.get(), "MQuit")->trigger();
    EXPECT_TRUE(App.Terminated());
    Form.reset();
    EXPECT_TRUE(ReadSettings().Minimized);
}

TEST_F(MainWindowTest, WithoutATrayMinimierenKeepsTheWindowOnTheTaskbar) {
    Create();
    ShowAndActivate();
    QTest::mouseClick(Control<QPushButton>(Form.get(), "BMinimize"), Qt::LeftButton);
    EXPECT_TRUE(Form->isVisible());
    EXPECT_TRUE(Form->isMinimized());
}

TEST_F(MainWindowTest, CloseButtonEndsTheLoop) {
    Create();
    ShowAndActivate();
    QTest::mouseClick(Control<QPushButton>(Form.get(), "BClose"), Qt::LeftButton);
    EXPECT_TRUE(App.Terminated());
    Form.reset();
    EXPECT_FALSE(ReadSettings().Minimized);
}

}  // namespace
}  // namespace clackwise::test
