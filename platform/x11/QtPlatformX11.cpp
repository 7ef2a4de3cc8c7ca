#include "platform/x11/QtPlatformX11.h"

#include <xcb/xcb.h>

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QLibraryInfo>
#include <QPluginLoader>
#include <QStringList>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <string_view>
#include <thread>

namespace clackwise {

namespace {
// The check's connection, held until Qt's own stands.
xcb_connection_t* Probe = nullptr;
}  // namespace

void ReleaseX11Probe() {
    if (Probe != nullptr) xcb_disconnect(Probe);
    Probe = nullptr;
}

namespace {

// The folders Qt looks in for platform plugins, as far as they are known
// before QApplication exists.
QStringList PlatformPluginFolders() {
    QStringList Folders;
    if (const QString Own = qEnvironmentVariable("QT_QPA_PLATFORM_PLUGIN_PATH"); !Own.isEmpty())
        Folders << Own;
    for (const QString& Path :
         qEnvironmentVariable("QT_PLUGIN_PATH").split(QDir::listSeparator(), Qt::SkipEmptyParts))
        Folders << Path + QStringLiteral("/platforms");
    Folders << QLibraryInfo::path(QLibraryInfo::PluginsPath) + QStringLiteral("/platforms");
    Folders << QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath() +
                   QStringLiteral("/platforms");
    return Folders;
}

// Whether one of Qt's platform plugins answers to Name (its metadata's
// keys, compared as Qt compares them); the plugins are read, not loaded.
bool HasPlatformPlugin(const QString& Name) {
    for (const QString& Folder : PlatformPluginFolders()) {
        for (const QFileInfo& File : QDir(Folder).entryInfoList(QDir::Files)) {
            const QJsonObject Meta = QPluginLoader(File.absoluteFilePath()).metaData();
            for (const auto Key : Meta.value(QStringLiteral("MetaData"))
                                      .toObject()
                                      .value(QStringLiteral("Keys"))
                                      .toArray())
                if (Key.toString().compare(Name, Qt::CaseInsensitive) == 0) return true;
        }
    }
    return false;
}

// Opens the X display, or says why it cannot.
std::string CheckXDisplay() {
    ReleaseX11Probe();
    const char* Display = std::getenv("DISPLAY");
    // A server that is resetting (its last client just left) refuses
    // connections for a moment: only a display that stays shut is missing.
    for (int Attempt = 0; Attempt < 20; ++Attempt) {
        if (Attempt > 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        xcb_connection_t* Connection = xcb_connect(nullptr, nullptr);
        // A round trip: a connection made as the reset begins is dropped by it.
        xcb_generic_error_t* Error = nullptr;
        std::free(xcb_get_input_focus_reply(Connection, xcb_get_input_focus(Connection), &Error));
        std::free(Error);
        if (xcb_connection_has_error(Connection) == 0) {
            Probe = Connection;
            return {};
        }
        xcb_disconnect(Connection);
        if (Display == nullptr || *Display == '\0') break;
    }

    if (Display == nullptr || *Display == '\0')
        return "No X display: DISPLAY is not set. Clackwise runs on an X11 desktop "
               "(under Wayland through XWayland).";
    return std::string("Cannot open the X display \"") + Display +
           "\". Clackwise runs on an X11 desktop (under Wayland through XWayland).";
}

}  // namespace

std::string PrepareX11Platform() {
    // A write to a display that has just gone (reset or ended) must fail and
    // be handled, not end the program before it can save its settings.
    std::signal(SIGPIPE, SIG_IGN);

    const char* Chosen = std::getenv("QT_QPA_PLATFORM");
    if (Chosen == nullptr || *Chosen == '\0') {
        setenv("QT_QPA_PLATFORM", "xcb", 1);
        Chosen = "xcb";
    }
    // "name[:options]" entries, separated by ';': Qt takes the first it has a
    // plugin for, and aborts when it has none. xcb is the one that needs a display.
    for (const QString& Entry : QString::fromLocal8Bit(Chosen).split(u';', Qt::SkipEmptyParts)) {
        const QString Name = Entry.section(u':', 0, 0).trimmed();
        if (Name.compare(QStringLiteral("xcb"), Qt::CaseInsensitive) == 0) return CheckXDisplay();
        if (!Name.isEmpty() && HasPlatformPlugin(Name)) return {};
    }
    return std::string("Qt has no platform plugin for QT_QPA_PLATFORM=\"") + Chosen +
           "\". Clackwise runs on an X11 desktop (under Wayland through XWayland): unset "
           "QT_QPA_PLATFORM, or set it to xcb.";
}

}  // namespace clackwise
