// The application object: the guard around every handler, the loop that only
// the main form's closing ends, and the signals that close it from outside.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTimer>
#include <QWidget>
#include <csignal>
#include <stdexcept>

#include "platform/qt/ApplicationQt.h"
#include "tests/ui/UiTestSupport.h"

namespace clackwise::test {
namespace {

TEST(ApplicationTest, GuardShowsWhatEscapesAHandlerAndGoesOn) {
    TMessageLog Log;
    TApplication App;
    App.SetTitle(QStringLiteral("Clackwise"));
    int After = 0;
    Guarded([] { throw std::runtime_error("In ./Clackwise.ini kann nicht geschrieben werden"); });
    Guarded([] { throw 42; });
    Guarded([&] { ++After; });
    EXPECT_EQ(After, 1);
    ASSERT_EQ(Log.Messages.size(), 2u);
    EXPECT_EQ(Log.Messages[0].Text, "In ./Clackwise.ini kann nicht geschrieben werden");
    EXPECT_EQ(Log.Messages[0].Caption, "Clackwise");
    EXPECT_EQ(Log.Messages[1].Text, "Unknown error");
}

TEST(ApplicationTest, GuardWithoutApplicationObjectStillShows) {
    TMessageLog Log;
    Guarded([] { throw std::logic_error("early"); });
    ASSERT_EQ(Log.Messages.size(), 1u);
    EXPECT_EQ(Log.Messages[0].Text, "early");
}

TEST(ApplicationTest, ErrorsInsideTheLoopDoNotEndIt) {
    TMessageLog Log;
    TApplication App;
    QWidget Form;
    App.SetMainForm(&Form);
    App.ShowMainForm = false;
    int Ticks = 0;
    QTimer Timer;
    QObject::connect(&Timer, &QTimer::timeout, [&] {
        Guarded([&] {
            if (++Ticks == 3) Form.close();
            throw std::runtime_error("tick failed");
        });
    });
    Timer.start(10);
    App.Run();
    EXPECT_EQ(Ticks, 3);
    EXPECT_EQ(Log.Messages.size(), 3u);
}

TEST(ApplicationTest, ClosingTheMainFormEndsTheLoopAndKeepsItShown) {
    TApplication App;
    QWidget Form;
    App.SetMainForm(&Form);
    QTimer::singleShot(50, &Form, [&] { Form.close(); });
    App.Run();
    EXPECT_TRUE(App.Terminated());
    EXPECT_TRUE(Form.isVisible());
}

TEST(ApplicationTest, HiddenStartRunsWithoutShowing) {
    TApplication App;
    QWidget Form;
    App.SetMainForm(&Form);
    App.ShowMainForm = false;
    QTimer::singleShot(50, &Form, [&] {
        EXPECT_FALSE(Form.isVisible());
        App.RequestClose();
    });
    App.Run();
    EXPECT_TRUE(App.Terminated());
}

TEST(ApplicationTest, EndBeforeTheLoopStartsSkipsIt) {
    TApplication App;
    App.RequestClose();  // no main form yet, as while its start-up shows an error
    EXPECT_TRUE(App.Terminated());
    QWidget Form;
    App.SetMainForm(&Form);
    EXPECT_EQ(App.Run(), 0);
    EXPECT_FALSE(Form.isVisible());
}

TEST(ApplicationTest, TerminationSignalsCloseTheMainForm) {
    for (const int Signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(Signal);
        TApplication App;
        App.Initialize();
        QWidget Form;
        App.SetMainForm(&Form);
        bool Closed = false;
        QTimer::singleShot(50, &Form, [&] { raise(Signal); });
        QTimer::singleShot(5000, &Form, [&] { QCoreApplication::exit(1); });
        Closed = App.Run() == 0;
        EXPECT_TRUE(Closed);
        EXPECT_TRUE(App.Terminated());
    }
    // The handlers are gone with the application object: SIGHUP is ignored again
    // only if it was before; here the default is back.
    struct sigaction Now {};
    sigaction(SIGHUP, nullptr, &Now);
    EXPECT_EQ(Now.sa_handler, SIG_DFL);
}

// After a signal or the session's end nobody may be there to click a message
// box: an error in the shut-down is then reported without one. Closing the
// window keeps the box.
TEST(ApplicationTest, ErrorsAfterAnEndFromOutsideNeedNoClick) {
    enum class TEnd { Signal, SessionEnd, CloseButton };
    for (const TEnd End : {TEnd::Signal, TEnd::SessionEnd, TEnd::CloseButton}) {
        SCOPED_TRACE(static_cast<int>(End));
        TMessageLog Log;
        TApplication App;
        App.Initialize();
        App.SetTitle(QStringLiteral("Clackwise"));
        QWidget Form;
        App.SetMainForm(&Form);
        QTimer::singleShot(50, &Form, [&] {
            if (End == TEnd::Signal) raise(SIGTERM);
            // What Qt does when the session manager says the session is over.
            if (End == TEnd::SessionEnd)
                QCoreApplication::postEvent(qApp, new QEvent(QEvent::Quit));
            if (End == TEnd::CloseButton) Form.close();
        });
        QTimer::singleShot(5000, &Form, [&] { QCoreApplication::exit(1); });
        EXPECT_EQ(App.Run(), 0);
        EXPECT_TRUE(App.Terminated());
        EXPECT_EQ(App.EndRequestedFromOutside(), End != TEnd::CloseButton);
        Guarded(
            [] { throw std::runtime_error("In ./Clackwise.ini kann nicht geschrieben werden"); });
        EXPECT_EQ(Log.Messages.size(), End == TEnd::CloseButton ? 1u : 0u);
    }
}

}  // namespace
}  // namespace clackwise::test
