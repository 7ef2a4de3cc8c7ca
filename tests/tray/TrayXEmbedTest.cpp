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

#include "platform/qt/TrayIcon.h"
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
    TNotifyIconData data;
    data.hWnd = 0x1234;
    data.uID = Id;
    data.uFlags = TNotifyIconFlags::Message | TNotifyIconFlags::Icon | TNotifyIconFlags::Tip;
    data.uCallbackMessage = FirstUserMessage + 2069;
    data.hIcon = MainIconHandle();
    InitTrayTip(data.szTip);
    return data;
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
        std::string text;
        for (int c; (c = std::fgetc(File_)) != EOF;) text += static_cast<char>(c);
        return text;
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
    std::optional<uint32_t> window;
    WaitUntil([&] {
        window = test::FindTrayedWindow(Display(), ClassName());
        return window &&
               test::HoldsFor(
                   [&] { return test::FindTrayedWindow(Display(), ClassName()) == window; }, 400ms);
    });
    return window;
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
    TTrayIcon first, second;
    std::string said;
    {
        TStderrCapture capture;
        EXPECT_FALSE(first.Shell_NotifyIcon(TNotifyIconMessage::Add, Record()));
        EXPECT_FALSE(second.Shell_NotifyIcon(TNotifyIconMessage::Add, Record(7)));
        said = capture.Text();
    }
    EXPECT_EQ(Count(said, "no system tray available"), 1u) << said;
    // The record is kept: the tip goes on being updated while there is no tray.
    TNotifyIconData data = Record();
    BuildTrayTip(data.szTip, 60, 6, 1, 60, 6, 1);
    EXPECT_TRUE(first.Shell_NotifyIcon(TNotifyIconMessage::Modify, data));

    TTrayer trayer(Display());
    ASSERT_TRUE(trayer.Ready());
    EXPECT_TRUE(WaitForTrayedIcon().has_value());
    EXPECT_EQ(first.NativeIcon()->toolTip(), "Clackwise\nMom: 60 / 6 / 1\nMax: 60 / 6 / 1");
    EXPECT_TRUE(first.Shell_NotifyIcon(TNotifyIconMessage::Delete, data));
    EXPECT_TRUE(second.Shell_NotifyIcon(TNotifyIconMessage::Delete, Record(7)));
}

class TrayXEmbedWithTray : public testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(Trayer_.Ready()); }

    TTrayer Trayer_{Display()};
};

TEST_F(TrayXEmbedWithTray, DoubleAndRightClickBecomeTheCallbackMessage) {
    TTrayIcon tray;
    std::vector<TCallback> calls;
    tray.OnCallback = [&](uint32_t Msg, uint32_t W, uint32_t L) { calls.emplace_back(Msg, W, L); };
    QMenu menu;
    menu.addAction(QStringLiteral("Clackwise &anzeigen"));
    int menuOpened = 0;
    QObject::connect(&menu, &QMenu::aboutToShow, [&] { ++menuOpened; });
    tray.SetHostMenu(&menu);
    ASSERT_TRUE(tray.Shell_NotifyIcon(TNotifyIconMessage::Add, Record()));
    const std::optional<uint32_t> icon = WaitForTrayedIcon();
    ASSERT_TRUE(icon);

    Click(*icon, "1", 2);
    ASSERT_TRUE(WaitUntil([&] { return !calls.empty(); }));
    EXPECT_TRUE(test::HoldsFor([&] { return calls.size() == 1; }, 500ms)) << "more followed";
    EXPECT_EQ(calls, (std::vector<TCallback>{{3093, 2069, 515}}));

    // The right button counts when it is released, not when pressed.
    calls.clear();
    test::Run({"xdotool", "mousedown", "3"}, {}, true);
    EXPECT_TRUE(test::HoldsFor([&] { return calls.empty(); }, 500ms)) << "the press alone";
    test::Run({"xdotool", "mouseup", "3"}, {}, true);
    ASSERT_TRUE(WaitUntil([&] { return !calls.empty(); }));
    EXPECT_TRUE(test::HoldsFor([&] { return calls.size() == 1; }, 500ms)) << "more followed";
    EXPECT_EQ(calls, (std::vector<TCallback>{{3093, 2069, 517}}));
    // The program opens its menu itself; Qt must not have popped one as well.
    EXPECT_EQ(menuOpened, 0);
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);

    // A single click is not a double-click.
    calls.clear();
    Click(*icon, "1", 1);
    // Longer than a double-click takes.
    EXPECT_TRUE(test::HoldsFor([&] { return calls.empty(); }, 800ms));
    EXPECT_TRUE(tray.Shell_NotifyIcon(TNotifyIconMessage::Delete, Record()));
}

// Qt's tooltip label, while one is shown.
QWidget* TipLabel() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->inherits("QTipLabel") && w->isVisible()) return w;
    return nullptr;
}

TEST_F(TrayXEmbedWithTray, AnOpenTooltipFollowsTheTipAtItsPlace) {
    TTrayIcon tray;
    TNotifyIconData data = Record();
    ASSERT_TRUE(tray.Shell_NotifyIcon(TNotifyIconMessage::Add, data));
    const std::optional<uint32_t> icon = WaitForTrayedIcon();
    ASSERT_TRUE(icon);
    test::Run({"xdotool", "mousemove", "--window", std::to_string(*icon), "8", "8"}, {}, true);
    test::Run({"xdotool", "mousemove_relative", "1", "1"}, {}, true);
    ASSERT_TRUE(WaitUntil([] { return QToolTip::isVisible(); }));
    EXPECT_EQ(QToolTip::text(), "Clackwise");
    ASSERT_TRUE(TipLabel());
    const QRect place = TipLabel()->geometry();
    const int screenRight = TipLabel()->screen()->geometry().right();

    // Each tick's tip shows in the open tooltip, where it opened.
    for (int rate : {60, 120}) {
        BuildTrayTip(data.szTip, rate, 6, 1, rate, 6, 1);
        ASSERT_TRUE(tray.Shell_NotifyIcon(TNotifyIconMessage::Modify, data));
        const QString want =
            QString::fromStdString("Clackwise\nMom: " + std::to_string(rate) +
                                   " / 6 / 1\nMax: " + std::to_string(rate) + " / 6 / 1");
        EXPECT_TRUE(WaitUntil([&] { return QToolTip::text() == want; }, 2s)) << rate;
        ASSERT_TRUE(QToolTip::isVisible());
        ASSERT_TRUE(TipLabel());
        // Where it opened; a wider text near the screen's edge is moved in
        // to end at the margin Qt keeps from it.
        const QRect now = TipLabel()->geometry();
        EXPECT_EQ(now.top(), place.top());
        EXPECT_TRUE(now.left() == place.left() || now.right() >= screenRight - 20)
            << now.left() << " " << now.right() << " " << place.left() << " " << screenRight;
    }

    // Closed, it stays closed.
    QToolTip::hideText();
    ASSERT_TRUE(WaitUntil([] { return !QToolTip::isVisible(); }));
    BuildTrayTip(data.szTip, 180, 6, 1, 180, 6, 1);
    ASSERT_TRUE(tray.Shell_NotifyIcon(TNotifyIconMessage::Modify, data));
    EXPECT_TRUE(test::HoldsFor([] { return !QToolTip::isVisible(); }, 300ms));
    EXPECT_TRUE(tray.Shell_NotifyIcon(TNotifyIconMessage::Delete, data));
}

TEST_F(TrayXEmbedWithTray, RemovedFromInsideItsOwnCallback) {
    TTrayIcon tray;
    bool removed = false;
    tray.OnCallback = [&](uint32_t, uint32_t, uint32_t) {
        removed = tray.Shell_NotifyIcon(TNotifyIconMessage::Delete, Record());
    };
    ASSERT_TRUE(tray.Shell_NotifyIcon(TNotifyIconMessage::Add, Record()));
    const std::optional<uint32_t> icon = WaitForTrayedIcon();
    ASSERT_TRUE(icon);
    Click(*icon, "3", 1);
    ASSERT_TRUE(WaitUntil([&] { return removed; }));
    EXPECT_EQ(tray.NativeIcon(), nullptr);
    EXPECT_TRUE(WaitUntil([] { return !test::FindTrayedWindow(Display(), ClassName()); }));
}

TEST_F(TrayXEmbedWithTray, RecordFollowsTheDesktopCallsRules) {
    TTrayIcon tray;
    TNotifyIconData data = Record();
    EXPECT_FALSE(tray.Shell_NotifyIcon(TNotifyIconMessage::Modify, data));  // nothing added yet
    EXPECT_FALSE(tray.Shell_NotifyIcon(TNotifyIconMessage::Delete, data));
    ASSERT_TRUE(tray.Shell_NotifyIcon(TNotifyIconMessage::Add, data));
    EXPECT_FALSE(tray.Shell_NotifyIcon(TNotifyIconMessage::Add, data));  // already there
    EXPECT_EQ(tray.NativeIcon()->toolTip(), "Clackwise");
    EXPECT_FALSE(tray.NativeIcon()->icon().isNull());

    // Only the fields the flags name change.
    BuildTrayTip(data.szTip, 120, 96, 85, 300, 150, 110);
    data.uFlags = TNotifyIconFlags::Icon;
    EXPECT_TRUE(tray.Shell_NotifyIcon(TNotifyIconMessage::Modify, data));
    EXPECT_EQ(tray.NativeIcon()->toolTip(), "Clackwise");
    data.uFlags = TNotifyIconFlags::Tip;
    EXPECT_TRUE(tray.Shell_NotifyIcon(TNotifyIconMessage::Modify, data));
    EXPECT_EQ(tray.NativeIcon()->toolTip(), "Clackwise\nMom: 120 / 96 / 85\nMax: 300 / 150 / 110");

    // A tip field without its NUL is read up to its 63rd character only.
    std::memset(data.szTip, 'x', sizeof data.szTip);
    EXPECT_TRUE(tray.Shell_NotifyIcon(TNotifyIconMessage::Modify, data));
    EXPECT_EQ(tray.NativeIcon()->toolTip(), QString(63, QLatin1Char('x')));

    TNotifyIconData other = Record(2070);
    EXPECT_FALSE(tray.Shell_NotifyIcon(TNotifyIconMessage::Modify, other));
    EXPECT_FALSE(tray.Shell_NotifyIcon(TNotifyIconMessage::Delete, other));
    EXPECT_FALSE(tray.Shell_NotifyIcon(static_cast<TNotifyIconMessage>(99), data));
    EXPECT_TRUE(tray.Shell_NotifyIcon(TNotifyIconMessage::Delete, data));
    EXPECT_EQ(tray.NativeIcon(), nullptr);
    EXPECT_FALSE(tray.Shell_NotifyIcon(TNotifyIconMessage::Modify, data));
}

TEST(TrayXEmbedIcon, MainIconHasEverySize) {
    const QIcon icon = IconOfHandle(MainIconHandle());
    for (int size : {16, 32, 48, 64, 128, 256}) {
        const QPixmap pixmap = icon.pixmap(QSize(size, size));
        EXPECT_EQ(pixmap.size(), QSize(size, size)) << size;
        // Drawn, not empty: the middle of the key is opaque.
        EXPECT_EQ(pixmap.toImage().pixelColor(size / 2, size / 2).alpha(), 255) << size;
    }
}

}  // namespace
}  // namespace clackwise
