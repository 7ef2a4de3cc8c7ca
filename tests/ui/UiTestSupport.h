// Helpers of the main window tests: a temporary working directory (the
// settings file lives in the current directory), a record of the message
// boxes shown, an XEmbed tray on the test's display, and waiting with Qt's
// events running.
#pragma once

#include <gtest/gtest.h>

#include <QObject>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace clackwise::test {

// Makes a fresh temporary directory the current one, and goes back after.
class TWorkDir {
  public:
    TWorkDir();
    ~TWorkDir();
    QString Path() const { return Dir_.path(); }
    QString File(const QString& Name) const { return Dir_.filePath(Name); }

  private:
    QTemporaryDir Dir_;
    QByteArray Previous_;
};

struct TShownMessage {
    std::string Text;
    std::string Caption;
};

// Catches every message box instead of showing it.
class TMessageLog {
  public:
    TMessageLog();
    ~TMessageLog();
    std::vector<TShownMessage> Messages;
    std::vector<std::string> Texts() const;
};

// Processes Qt's events until Condition holds or Timeout passes.
bool WaitUntil(const std::function<bool()>& Condition,
               std::chrono::milliseconds Timeout = std::chrono::seconds(10));
void Pump(std::chrono::milliseconds Time);

// trayer, an XEmbed tray, on the display of the test; ready once it owns the
// tray selection.
class TXEmbedTray {
  public:
    TXEmbedTray();
    ~TXEmbedTray();
    bool Ready() const { return Ready_; }

  private:
    QProcess Process_;
    bool Ready_ = false;
};

template <class T>
T* Control(QObject* Form, const char* Name) {
    T* Found = Form->findChild<T*>(QString::fromLatin1(Name));
    EXPECT_NE(Found, nullptr) << Name;
    return Found;
}

void WriteTextFile(const QString& Path, const std::string& Text);
std::string ReadTextFile(const QString& Path);

}  // namespace clackwise::test
