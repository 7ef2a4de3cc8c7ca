#include "platform/qt/ApplicationQt.h"
#include "platform/qt/StandardErrorQt.h"

#include <QApplication>
#include <QCloseEvent>
#include <cstdlib>
#include <exception>
#include <string>

#include "platform/MessageBox.h"
#include "platform/ProgramLog.h"
#include "platform/qt/DesktopNotificationQt.h"
#include "platform/qt/SessionEndQt.h"

namespace clackwise {

TApplication* Application = nullptr;

TApplication::TApplication() {
    Application = this;
}

TApplication::~TApplication() {
    if (MainForm_) MainForm_->removeEventFilter(this);
    if (qApp) qApp->removeEventFilter(this);
    if (Application == this) Application = nullptr;
}

void TApplication::Initialize() {
    QApplication::setQuitOnLastWindowClosed(false);
    // The session manager's final "die" reaches the program as Qt's quit.
    qApp->installEventFilter(this);
    try {
        SessionEnd_ = std::make_unique<TSessionEnd>();
        connect(SessionEnd_.get(), &TSessionEnd::EndRequested, this, &TApplication::EndFromOutside);
    } catch (const std::exception& Error) {
        // The program still runs; it just cannot save on a signal.
        LogLine(std::string(Error.what()) + "; closing by signal will not save the settings");
    }
}

void TApplication::EndFromOutside() {
    EndFromOutside_ = true;
    RequestClose();
}

void TApplication::SetTitle(const QString& Title) {
    Title_ = Title;
}

void TApplication::SetMainForm(QWidget* Form) {
    if (MainForm_) MainForm_->removeEventFilter(this);
    MainForm_ = Form;
    if (MainForm_) MainForm_->installEventFilter(this);
}

int TApplication::Run() {
    if (Terminated_) return 0;
    if (ShowMainForm && MainForm_) MainForm_->show();
    return QApplication::exec();
}

void TApplication::Terminate() {
    Terminated_ = true;
    // Also ends any modal loop that is running (a message box, a menu).
    QCoreApplication::exit(0);
}

void TApplication::RequestClose() {
    if (MainForm_)
        MainForm_->close();
    else
        Terminate();
}

bool TApplication::eventFilter(QObject* Watched, QEvent* Event) {
    if (Watched == qApp && Event->type() == QEvent::Quit) {
        EndFromOutside();
        return true;
    }
    // Closing the main form ends the loop; the form itself stays as it is
    // (shown or hidden) until it is destroyed, so its shut-down sequence sees
    // whether it was visible.
    if (Watched == MainForm_ && Event->type() == QEvent::Close) {
        Event->ignore();
        Terminate();
        return true;
    }
    return QObject::eventFilter(Watched, Event);
}

void TApplication::HandleException() noexcept {
    try {
        const QString Caption = Title_.isEmpty() ? QCoreApplication::applicationName() : Title_;
        const std::string Text = CurrentExceptionMessage();
        if (EndFromOutside_) {
            WriteToStandardError(Caption.toLocal8Bit().toStdString(), Text);
            ShowDesktopNotification(Caption, QString::fromStdString(Text));
            return;
        }
        MessageBox(Text, Caption.toStdString(), TMessageBoxIcon::Error);
    } catch (...) {
        LogLine("an error occurred while showing an error");
    }
}

void HandleException() noexcept {
    if (Application) {
        Application->HandleException();
        return;
    }
    try {
        MessageBox(CurrentExceptionMessage(), "Clackwise", TMessageBoxIcon::Error);
    } catch (...) {
        LogLine("an error occurred while showing an error");
    }
}

}  // namespace clackwise
