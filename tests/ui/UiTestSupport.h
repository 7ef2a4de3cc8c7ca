// Helpers of the main window tests: a record of the message boxes shown, and
// the window's controls by name.
#pragma once

#include <gtest/gtest.h>

#include <QObject>
#include <QString>
#include <string>
#include <vector>

namespace clackwise::test {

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

template <class T>
T* Control(QObject* Form, const char* Name) {
    T* Found = Form->findChild<T*>(QString::fromLatin1(Name));
    EXPECT_NE(Found, nullptr) << Name;
    return Found;
}

}  // namespace clackwise::test
