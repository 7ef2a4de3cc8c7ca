// The tray layer on an XEmbed tray (trayer), in this process: no session bus, so
// Qt embeds the icon in the X tray.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QMenu>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QToolTip>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <tuple>
#include <vector>

#include "platform/qt/TrayIconQt.h"
#include "tests/support/Child.h"
#include "tests/support/TempDir.h"
#include "tests/support/Trayer.h"
#include "tests/support/Wait.h"
#include "tests/tray/TraySupport.h"
#include "ui/TrayTip.h"

namespace clackwise {
namespace {

using namespace std::chrono_literals;
using test::Count;
using test::TTrayer;
using test::WaitUntil;

using TCallback = std::tuple<uint32_t, uint32_t, uint32_t>;

std::string Display() {
    return std::getenv("DISPLAY");
}

TNotifyIconData Record(uint32_t Id = 2069) {
    TNotifyIconData Data;
    Data.hWnd = 0x1234;
    Data.uID = Id;
    Data.uFlags = TNotifyIconFlags::Message | TNotifyIconFlags::Icon | TNotifyIconFlags::Tip;
    Data.uCallbackMessage = FirstUserMessage + 2069;
    Data.hIcon = MainIconHandle();
    InitTrayTip(Data.szTip);
    return Data;
}

// What the code under test writes to standard error meanwhile.
class TStderrCapture {
  public:
    TStderrCapture() : File_(std::tmpfile()), Saved_(dup(2)) {
        std::fflush(stderr);
        dup2(fileno(File_), 2);
    }
    ~TStderrCapture() {
        Restore();
        std::fclose(File_);
    }
    std::string Text() {
        Restore();
        std::rewind(File_);
        std::string Text;
        for (int C; (C = std::fgetc(File_)) != EOF;) Text += static_cast<char>(C);
        return Text;
    }

  private:
    void Restore() {
        if (Saved_ < 0) return;
        std::fflush(stderr);
        dup2(Saved_, 2);
        close(Saved_);
        Saved_ = -1;
    }
    FILE* File_;
    int Saved_;
};

std::string ClassName() {
    return QCoreApplication::applicationName().toStdString();
}

// The icon's window once the tray has settled: Qt makes the window anew when the
// tray announces itself after the icon docked.
std::optional<uint32_t> WaitForTrayedIcon() {
    std::optional<uint32_t> Window;
    WaitUntil([&] {
        Window = test::FindTrayedWindow(Display(), ClassName());
        return Window &&
               test::HoldsFor(
                   [&] { return test::FindTrayedWindow(Display(), ClassName()) == Window; }, 400ms);
    });
    return Window;
}

void Click(uint32_t Window, const std::string& Button, int Times) {
    test::Run({"xdotool", "mousemove", "--window", std::to_string(Window), "8", "8"}, {}, true);
    test::Run({"xdotool", "click", "--repeat", std::to_string(Times), "--delay", "80", Button}, {},
              true);
}

// No session bus at all: without an address libdbus would start one of its own for the
// display, which would outlive the test. Set before anything in Qt asks for the bus.
class TNoSessionBus : public testing::Environment {
  public:
    void SetUp() override {
        setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + Dir_.Path() + "/no-bus").c_str(), 1);
    }

  private:
    test::TTempDir Dir_;
};
[[maybe_unused]] testing::Environment* const NoSessionBus =
    testing::AddGlobalTestEnvironment(new TNoSessionBus);

// The tray has to come after the icon, so this runs first: no tray, one message,
// and the icon docks when a tray turns up.
TEST(TrayXEmbed, WithoutATraySaysSoOnceAndDocksWhenATrayAppears) {
    ASSERT_EQ(test::SelectionOwner(Display(), "_NET_SYSTEM_TRAY_S0"), 0u);
    TTrayIcon First, Second;
    std::string Said;
    {
        TStderrCapture Capture;
        EXPECT_FALSE(First.Shell_NotifyIcon(TNotifyIconMessage::Add, Record()));
        EXPECT_FALSE(Second.Shell_NotifyIcon(TNotifyIconMessage::Add, Record(7)));
        Said = Capture.Text();
    }
    EXPECT_EQ(Count(Said, "no system tray available"), 1u) << Said;
    // The record is kept: the tip goes on being updated while there is no tray.
    TNotifyIconData Data = Record();
    BuildTrayTip(Data.szTip, 60, 6, 1, 60, 6, 1);
    EXPECT_TRUE(First.Shell_NotifyIcon(TNotifyIconMessage::Modify, Data));

    TTrayer Trayer(Display());
    ASSERT_TRUE(Trayer.Ready());
    EXPECT_TRUE(WaitForTrayedIcon().has_value());
    EXPECT_EQ(First.NativeIcon()->toolTip(), "Clackwise\nMom: 60 / 6 / 1\nMax: 60 / 6 / 1");
    EXPECT_TRUE(First.Shell_NotifyIcon(TNotifyIconMessage::Delete, Data));
    EXPECT_TRUE(Second.Shell_NotifyIcon(TNotifyIconMessage::Delete, Record(7)));
}

class TrayXEmbedWithTray : public testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(Trayer.Ready()); }

    TTrayer Trayer{Display()};
};

TEST_F(TrayXEmbedWithTray, DoubleAndRightClickBecomeTheCallbackMessage) {
    TTrayIcon Tray;
    std::vector<TCallback> Calls;
    Tray.OnCallback = [&](uint32_t Msg, uint32_t W, uint32_t L) { Calls.emplace_back(Msg, W, L); };
    QMenu Menu;
    Menu.addAction(QStringLiteral("Clackwise &anzeigen"));
    int MenuOpened = 0;
    QObject::connect(&Menu, &QMenu::aboutToShow, [&] { ++MenuOpened; });
    Tray.SetHostMenu(&Menu);
    ASSERT_TRUE(Tray.Shell_NotifyIcon(TNotifyIconMessage::Add, Record()));
    const std::optional<uint32_t> Icon = WaitForTrayedIcon();
    ASSERT_TRUE(Icon);

    Click(*Icon, "1", 2);
    ASSERT_TRUE(WaitUntil([&] { return !Calls.empty(); }));
    EXPECT_TRUE(test::HoldsFor([&] { return Calls.size() == 1; }, 500ms)) << "more followed";
    EXPECT_EQ(Calls, (std::vector<TCallback>{{3093, 2069, 515}}));

    // The right button counts when it is released, not when pressed.
    Calls.clear();
    test::Run({"xdotool", "mousedown", "3"}, {}, true);
    EXPECT_TRUE(test::HoldsFor([&] { return Calls.empty(); }, 500ms)) << "the press alone";
    test::Run({"xdotool", "mouseup", "3"}, {}, true);
    ASSERT_TRUE(WaitUntil([&] { return !Calls.empty(); }));
    EXPECT_TRUE(test::HoldsFor([&] { return Calls.size() == 1; }, 500ms)) << "more followed";
    EXPECT_EQ(Calls, (std::vector<TCallback>{{3093, 2069, 517}}));
    // The program opens its menu itself; Qt must not have popped one as well.
    EXPECT_EQ(MenuOpened, 0);
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);

    // A single click is not a double-click.
    Calls.clear();
    Click(*Icon, "1", 1);
    // Longer than a double-click takes.
    EXPECT_TRUE(test::HoldsFor([&] { return Calls.empty(); }, 800ms));
    EXPECT_TRUE(Tray.Shell_NotifyIcon(TNotifyIconMessage::Delete, Record()));
}

// Qt's tooltip label, while one is shown.
QWidget* TipLabel() {
    for (QWidget* W : QApplication::topLevelWidgets())
        if (W->inherits("QTipLabel") && W->isVisible()) return W;
    return nullptr;
}

TEST_F(TrayXEmbedWithTray, AnOpenTooltipFollowsTheTipAtItsPlace) {
    TTrayIcon Tray;
    TNotifyIconData Data = Record();
    ASSERT_TRUE(Tray.Shell_NotifyIcon(TNotifyIconMessage::Add, Data));
    const std::optional<uint32_t> Icon = WaitForTrayedIcon();
    ASSERT_TRUE(Icon);
    test::Run({"xdotool", "mousemove", "--window", std::to_string(*Icon), "8", "8"}, {}, true);
    test::Run({"xdotool", "mousemove_relative", "1", "1"}, {}, true);
    ASSERT_TRUE(WaitUntil([] { return QToolTip::isVisible(); }));
    EXPECT_EQ(QToolTip::text(), "Clackwise");
    ASSERT_TRUE(TipLabel());
    const QRect Place = TipLabel()->geometry();
    const int ScreenRight = TipLabel()->screen()->geometry().right();

    // Each tick's tip shows in the open tooltip, where it opened.
    for (int Rate : {60, 120}) {
        BuildTrayTip(Data.szTip, Rate, 6, 1, Rate, 6, 1);
        ASSERT_TRUE(Tray.Shell_NotifyIcon(TNotifyIconMessage::Modify, Data));
        const QString Want =
            QString::fromStdString("Clackwise\nMom: " + std::to_string(Rate) +
                                   " / 6 / 1\nMax: " + std::to_string(Rate) + " / 6 / 1");
        EXPECT_TRUE(WaitUntil([&] { return QToolTip::text() == Want; }, 2s)) << Rate;
        ASSERT_TRUE(QToolTip::isVisible());
        ASSERT_TRUE(TipLabel());
        // Where it opened; a wider text near the screen's edge is moved in
        // to end at the margin Qt keeps from it.
        const QRect Now = TipLabel()->geometry();
        EXPECT_EQ(Now.top(), Place.top());
        EXPECT_TRUE(Now.left() == Place.left() || Now.right() >= ScreenRight - 20)
            << Now.left() << " " << Now.right() << " " << Place.left() << " " << ScreenRight;
    }

    // Closed, it stays closed.
    QToolTip::hideText();
    ASSERT_TRUE(WaitUntil([] { return !QToolTip::isVisible(); }));
    BuildTrayTip(Data.szTip, 180, 6, 1, 180, 6, 1);
    ASSERT_TRUE(Tray.Shell_NotifyIcon(TNotifyIconMessage::Modify, Data));
    EXPECT_TRUE(test::HoldsFor([] { return !QToolTip::isVisible(); }, 300ms));
    EXPECT_TRUE(Tray.Shell_NotifyIcon(TNotifyIconMessage::Delete, Data));
}

TEST_F(TrayXEmbedWithTray, RemovedFromInsideItsOwnCallback) {
    TTrayIcon Tray;
    bool Removed = false;
    Tray.OnCallback = [&](uint32_t, uint32_t, uint32_t) {
        Removed = Tray.Shell_NotifyIcon(TNotifyIconMessage::Delete, Record());
    };
    ASSERT_TRUE(Tray.Shell_NotifyIcon(TNotifyIconMessage::Add, Record()));
    const std::optional<uint32_t> Icon = WaitForTrayedIcon();
    ASSERT_TRUE(Icon);
    Click(*Icon, "3", 1);
    ASSERT_TRUE(WaitUntil([&] { return Removed; }));
    EXPECT_EQ(Tray.NativeIcon(), nullptr);
    EXPECT_TRUE(WaitUntil([] { return !test::FindTrayedWindow(Display(), ClassName()); }));
}

TEST_F(TrayXEmbedWithTray, RecordFollowsTheDesktopCallsRules) {
    TTrayIcon Tray;
    TNotifyIconData Data = Record();
    EXPECT_FALSE(Tray.Shell_NotifyIcon(TNotifyIconMessage::Modify, Data));  // nothing added yet
    EXPECT_FALSE(Tray.Shell_NotifyIcon(TNotifyIconMessage::Delete, Data));
    ASSERT_TRUE(Tray.Shell_NotifyIcon(TNotifyIconMessage::Add, Data));
    EXPECT_FALSE(Tray.Shell_NotifyIcon(TNotifyIconMessage::Add, Data));  // already there
    EXPECT_EQ(Tray.NativeIcon()->toolTip(), "Clackwise");
    EXPECT_FALSE(Tray.NativeIcon()->icon().isNull());

    // Only the fields the flags name change.
    BuildTrayTip(Data.szTip, 120, 96, 85, 300, 150, 110);
    Data.uFlags = TNotifyIconFlags::Icon;
    EXPECT_TRUE(Tray.Shell_NotifyIcon(TNotifyIconMessage::Modify, Data));
    EXPECT_EQ(Tray.NativeIcon()->toolTip(), "Clackwise");
    Data.uFlags = TNotifyIconFlags::Tip;
    EXPECT_TRUE(Tray.Shell_NotifyIcon(TNotifyIconMessage::Modify, Data));
    EXPECT_EQ(Tray.NativeIcon()->toolTip(), "Clackwise\nMom: 120 / 96 / 85\nMax: 300 / 150 / 110");

    // A tip field without its NUL is read up to its 63rd character only.
    std::memset(Data.szTip, 'x', sizeof Data.szTip);
    EXPECT_TRUE(Tray.Shell_NotifyIcon(TNotifyIconMessage::Modify, Data));
    EXPECT_EQ(Tray.NativeIcon()->toolTip(), QString(63, QLatin1Char('x')));

    TNotifyIconData Other = Record(2070);
    EXPECT_FALSE(Tray.Shell_NotifyIcon(TNotifyIconMessage::Modify, Other));
    EXPECT_FALSE(Tray.Shell_NotifyIcon(TNotifyIconMessage::Delete, Other));
    EXPECT_FALSE(Tray.Shell_NotifyIcon(static_cast<TNotifyIconMessage>(99), Data));
    EXPECT_TRUE(Tray.Shell_NotifyIcon(TNotifyIconMessage::Delete, Data));
    EXPECT_EQ(Tray.NativeIcon(), nullptr);
    EXPECT_FALSE(Tray.Shell_NotifyIcon(TNotifyIconMessage::Modify, Data));
}

TEST(TrayXEmbedIcon, MainIconHasEverySize) {
    const QIcon Icon = IconOfHandle(MainIconHandle());
    for (int Size : {16, 32, 48, 64, 128, 256}) {
        const QPixmap Pixmap = Icon.pixmap(QSize(Size, Size));
        EXPECT_EQ(Pixmap.size(), QSize(Size, Size)) << Size;
        // Drawn, not empty: the middle of the key is opaque.
        EXPECT_EQ(Pixmap.toImage().pixelColor(Size / 2, Size / 2).alpha(), 255) << Size;
    }
}

}  // namespace
}  // namespace clackwise
