// The main window's memory over a long run, without waiting for it: the real
// window with the real tick handler, driven by a clock that moves one second
// per tick as fast as the ticks can run, with typing between the ticks.
// Prints resident and peak memory after start-up and after each simulated hour.
//
//   memory_soak [hours]
#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include "capture/plonqkhlib.h"
#include "platform/TickClock.h"
#include "platform/qt/ApplicationQt.h"
#include "ui/qt/MainWindowQt.h"

namespace {

long StatusKb(const char* Key) {
    std::ifstream Status("/proc/self/status");
    std::string Line;
    const std::string Prefix = std::string(Key) + ":";
    while (std::getline(Status, Line)) {
        if (Line.rfind(Prefix, 0) == 0)
            return std::strtol(Line.c_str() + Prefix.size(), nullptr, 10);
    }
    return -1;
}

void Report(const char* When) {
    std::printf("%s rss_kb %ld peak_kb %ld\n", When, StatusKb("VmRSS"), StatusKb("VmHWM"));
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    using namespace clackwise;
    const int Hours = argc > 1 ? std::atoi(argv[1]) : 2;
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication App(argc, argv);
    plonqkhlib::LoadHookLibrary();
    {
        TApplication Application;
        Application.Initialize();
        Application.SetTitle(QStringLiteral("Clackwise"));
        std::unique_ptr<TMainWindow> Form = Application.CreateForm<TMainWindow>();
        Form->show();
        for (int i = 0; i < 50; ++i) App.processEvents();
        Report("start");

        uint32_t Offset = 0;
        for (int Hour = 1; Hour <= Hours; ++Hour) {
            for (int Second = 0; Second < 3600; ++Second) {
                // About 300 chars/min: five keystrokes a second, 200 ms apart.
                for (int Key = 0; Key < 5; ++Key) {
                    SetTickCountOffset(Offset += 200);
                    bool Discard = false;
                    Form->Form().KeyNotifyKeyboardMessage(nullptr, 'A' + Key, 0x1E0001, Discard);
                }
                Form->Form().UpdateTimerTimer(nullptr);
                App.processEvents();  // the repaint and the tray update, as the loop would
            }
            const std::string When = "hour" + std::to_string(Hour);
            Report(When.c_str());
        }
    }
    plonqkhlib::FreeHookLibrary();
    return 0;
}
