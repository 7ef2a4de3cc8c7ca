// The program's entry: the platform, the hook library, the application
// object and the main window, in that order; the library is freed after the
// window is gone.
#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "capture/plonqkhlib.h"
#include "platform/qt/Application.h"
#include "platform/x11/X11Platform.h"
#include "ui/qt/MainWindow.h"

namespace {

clackwise::TMainWindow* LiveMainForm = nullptr;

// Qt ends the process with exit() when the X connection breaks; the window
// is never destroyed then, so its settings are saved here.
void SaveSettingsOfLiveForm() {
    if (LiveMainForm == nullptr) return;
    clackwise::TMainWindow* Form = LiveMainForm;
    LiveMainForm = nullptr;
    Form->Form().SaveSettingsOnExit();
    std::fputs("clackwise: ended without closing the window; the settings were saved\n", stderr);
}

}  // namespace

int main(int argc, char** argv) {
    using namespace clackwise;

    if (const std::string Problem = PrepareX11Platform(); !Problem.empty()) {
        std::fprintf(stderr, "clackwise: %s\n", Problem.c_str());
        return 1;
    }
    QApplication App(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Clackwise"));
    QGuiApplication::setDesktopFileName(QStringLiteral("clackwise"));

    plonqkhlib::LoadHookLibrary();
    {
        TApplication Application;
        Application.Initialize();
        Application.SetTitle(QStringLiteral("Clackwise"));
        std::unique_ptr<TMainWindow> MainForm = Application.CreateForm<TMainWindow>();
        LiveMainForm = MainForm.get();
        std::atexit(SaveSettingsOfLiveForm);
        Application.Run();
        LiveMainForm = nullptr;
        MainForm.reset();
    }
    plonqkhlib::FreeHookLibrary();
    return plonqkhlib::HookLibraryLoadFailed() ? 255 : 0;
}
