// The application object: over the QApplication that main() made first, it
// is titled, holds the main form, shows it (or not) when the loop starts,
// runs the loop until the main form is closed, and shows every error that
// escapes an event handler in a message box and lets the program go on.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <memory>
#include <string>

#include "platform/Guard.h"

namespace clackwise {

class TSessionEnd;

class TApplication : public QObject {
    Q_OBJECT
  public:
    TApplication();  // becomes the process's Application
    ~TApplication() override;

    // Only closing the main form ends the loop; SIGTERM, SIGINT, SIGHUP and
    // the end of the desktop session (Qt's quit) close it as its close button
    // does.
    void Initialize();

    void SetTitle(const QString& Title);
    const QString& Title() const { return Title_; }

    // Constructs the form (its constructor runs its start-up sequence); the
    // first form created becomes the main form.
    template <class TForm>
    std::unique_ptr<TForm> CreateForm() {
        auto Form = std::make_unique<TForm>();
        if (!MainForm_) SetMainForm(Form.get());
        return Form;
    }
    void SetMainForm(QWidget* Form);
    QWidget* MainForm() const { return MainForm_; }

    // Whether Run shows the main form when the loop starts.
    bool ShowMainForm = true;

    // Shows the main form unless told not to and runs the loop until
    // Terminate; returns at once when Terminate came first.
    int Run();
    void Terminate();
    bool Terminated() const { return Terminated_; }

    // Closes the main form, or ends the program at once while there is none yet.
    void RequestClose();

    // Whether the end was asked for from outside (a signal, the session's
    // end) rather than by the user: nobody may be there to click a message
    // box then, so errors from then on are reported without one, on
    // standard error and as a desktop notification.
    bool EndRequestedFromOutside() const { return EndFromOutside_; }

    // Shows the error being handled (call from inside a catch block).
    void HandleException() noexcept;

  protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

  private:
    QString Title_;
    QPointer<QWidget> MainForm_;
    void EndFromOutside();

    bool Terminated_ = false;
    bool EndFromOutside_ = false;
    std::unique_ptr<TSessionEnd> SessionEnd_;
};

// The process's application object; null while there is none.
extern TApplication* Application;

}  // namespace clackwise
