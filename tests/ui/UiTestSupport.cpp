#include "tests/ui/UiTestSupport.h"

#include <unistd.h>
#include <xcb/xcb.h>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QSystemTrayIcon>
#include <QThread>

#include "platform/MessageBox.h"

namespace clackwise::test {

TWorkDir::TWorkDir() : Previous_(QDir::currentPath().toLocal8Bit()) {
    EXPECT_TRUE(Dir_.isValid());
    EXPECT_EQ(chdir(Dir_.path().toLocal8Bit().constData()), 0);
}

TWorkDir::~TWorkDir() {
    EXPECT_EQ(chdir(Previous_.constData()), 0);
}

TMessageLog::TMessageLog() {
    SetMessageBoxHandler(
        [this](const std::string& Text, const std::string& Caption, TMessageBoxIcon) {
            Messages.push_back({Text, Caption});
        });
}

TMessageLog::~TMessageLog() {
    SetMessageBoxHandler({});
}

std::vector<std::string> TMessageLog::Texts() const {
    std::vector<std::string> Result;
    for (const TShownMessage& M : Messages) Result.push_back(M.Text);
    return Result;
}

bool WaitUntil(const std::function<bool()>& Condition, std::chrono::milliseconds Timeout) {
    QElapsedTimer Clock;
    Clock.start();
    while (!Condition()) {
        if (Clock.elapsed() > Timeout.count()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return true;
}

void Pump(std::chrono::milliseconds Time) {
    WaitUntil([] { return false; }, Time);
}

namespace {

bool TraySelectionOwned() {
    xcb_connection_t* C = xcb_connect(nullptr, nullptr);
    bool Owned = false;
    if (!xcb_connection_has_error(C)) {
        const char Name[] = "_NET_SYSTEM_TRAY_S0";
        xcb_intern_atom_reply_t* Atom =
            xcb_intern_atom_reply(C, xcb_intern_atom(C, 0, sizeof Name - 1, Name), nullptr);
        if (Atom) {
            xcb_get_selection_owner_reply_t* Owner =
                xcb_get_selection_owner_reply(C, xcb_get_selection_owner(C, Atom->atom), nullptr);
            Owned = Owner && Owner->owner != XCB_NONE;
            free(Owner);
            free(Atom);
        }
    }
    xcb_disconnect(C);
    return Owned;
}

}  // namespace

TXEmbedTray::TXEmbedTray() {
    Process_.setProgram(QStringLiteral("trayer"));
    Process_.setArguments({QStringLiteral("--edge"), QStringLiteral("top"),
                           QStringLiteral("--align"), QStringLiteral("right")});
    Process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    Process_.start();
    Ready_ = Process_.waitForStarted(5000) && WaitUntil(TraySelectionOwned);
}

TXEmbedTray::~TXEmbedTray() {
    Process_.terminate();
    if (!Process_.waitForFinished(3000)) {
        Process_.kill();
        Process_.waitForFinished(3000);
    }
    // Qt learns that the tray is gone from an X event; let it arrive.
    WaitUntil([] { return !QSystemTrayIcon::isSystemTrayAvailable(); }, std::chrono::seconds(5));
}

void WriteTextFile(const QString& Path, const std::string& Text) {
    QFile File(Path);
    ASSERT_TRUE(File.open(QIODevice::WriteOnly | QIODevice::Truncate)) << Path.toStdString();
    File.write(Text.data(), static_cast<qint64>(Text.size()));
}

std::string ReadTextFile(const QString& Path) {
    QFile File(Path);
    if (!File.open(QIODevice::ReadOnly)) return {};
    return File.readAll().toStdString();
}

}  // namespace clackwise::test
