// Messages posted to a message window from other threads: all of them
// arrive, in order, on the GUI thread, each with the time it was posted,
// whether the GUI thread is busy, idle or far behind.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/MessageWindow.h"
#include "platform/TickClock.h"
#include "tests/support/Wait.h"

namespace clackwise {
namespace {

using test::WaitUntil;

struct TReceived {
    uint32_t wParam, lParam, Time;
};

class PostedMessagesTest : public ::testing::Test {
  protected:
    TMessageWindow Window{[this](uint32_t Msg, uint32_t wParam, uint32_t lParam) -> intptr_t {
        EXPECT_EQ(Msg, 1060u);
        EXPECT_EQ(QThread::currentThread(), QCoreApplication::instance()->thread());
        Received.push_back({wParam, lParam, GetMessageTime()});
        return 0;
    }};
    std::vector<TReceived> Received;
};

TEST_F(PostedMessagesTest, AFloodFromOtherThreadsArrivesWholeAndInOrder) {
    // Far more than the queue holds, from two threads at once while the GUI
    // thread first sleeps: the posters wait rather than drop anything.
    constexpr uint32_t PerThread = 30000;
    std::atomic<int> FinishedThreads{0};
    std::atomic<uint32_t> Posted{0};
    auto Flood = [&](uint32_t Tag) {
        for (uint32_t i = 0; i < PerThread; ++i) {
            EXPECT_TRUE(PostMessage(Window.Handle(), 1060, i, Tag));
            ++Posted;
        }
        ++FinishedThreads;
    };
    std::thread A(Flood, 1), B(Flood, 2);
    // The GUI thread delivers nothing until the queue is full (8192 messages)
    // and the posters wait; no events run meanwhile.
    const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (Posted < 8192 && std::chrono::steady_clock::now() < Deadline) std::this_thread::yield();
    EXPECT_LT(Posted, 2 * PerThread) << "nothing waited";
    EXPECT_TRUE(
        WaitUntil([&] { return Received.size() == 2 * PerThread; }, std::chrono::seconds(30)));
    A.join();
    B.join();
    EXPECT_EQ(FinishedThreads, 2);
    uint32_t Next[3] = {0, 0, 0};
    for (const TReceived& R : Received) {
        ASSERT_TRUE(R.lParam == 1 || R.lParam == 2);
        ASSERT_EQ(R.wParam, Next[R.lParam]) << "thread " << R.lParam;
        ++Next[R.lParam];
    }
}

// A GUI thread that waits for a posting thread (a hook library stopping its
// thread) must not wait for ever on a poster that waits for it.
TEST_F(PostedMessagesTest, APosterNeverWaitsForTheGuiThreadAndNothingIsLost) {
    constexpr uint32_t Count = 50000;  // far more than a ring holds
    std::thread([&] {
        for (uint32_t i = 0; i < Count; ++i) EXPECT_TRUE(PostMessage(Window.Handle(), 1060, i, 0));
    }).join();  // with no delivery meanwhile
    DispatchPostedMessages();
    ASSERT_EQ(Received.size(), Count);
    for (uint32_t i = 0; i < Count; ++i) ASSERT_EQ(Received[i].wParam, i);
}

TEST_F(PostedMessagesTest, EachMessageKeepsTheTimeItWasPosted) {
    const uint32_t Before = GetTickCount();
    std::thread([&] { PostMessage(Window.Handle(), 1060, 7, 0); }).join();
    const uint32_t After = GetTickCount();
    // Delivered much "later": the tick count jumps by a minute first.
    SetTickCountOffset(60000);
    DispatchPostedMessages();
    SetTickCountOffset(0);
    ASSERT_EQ(Received.size(), 1u);
    EXPECT_GE(Received[0].Time - Before, 0u);
    EXPECT_LE(Received[0].Time - Before, After - Before);
}

// A program that sleeps until something happens asks to be woken by the next
// post; one that does not gets its messages at its next wake-up, at the
// latest its next timer event.
TEST(PostedMessagesWakeUp, MessagesArriveByTheNextWakeUpOrAtOnceWhenAsked) {
    for (const bool Ask : {true, false}) {
        SCOPED_TRACE(Ask);
        QEventLoop Loop;
        bool Delivered = false, DeliveredByTimer = false;
        TMessageWindow Window([&](uint32_t, uint32_t, uint32_t) -> intptr_t {
            Delivered = true;
            if (Ask) Loop.quit();
            return 0;
        });
        SetWakeOnPost(Ask);
        std::thread([&] { PostMessage(Window.Handle(), 1060, 1, 0); }).join();
        // Asked, only the post can end the loop before this safety net.
        QTimer::singleShot(Ask ? 20000 : 300, &Loop, [&] {
            DeliveredByTimer = Delivered;
            Loop.quit();
        });
        Loop.exec();
        SetWakeOnPost(false);
        EXPECT_TRUE(Delivered);
        if (!Ask) {
            EXPECT_TRUE(DeliveredByTimer);
        }
    }
}

TEST_F(PostedMessagesTest, PostsToWindowsThatAreNotThisProcesssAreRefused) {
    EXPECT_FALSE(PostMessage(Window.Handle() + 1, 1060, 1, 0));
    EXPECT_FALSE(PostMessage(0, 1060, 1, 0));
    std::unique_ptr<TMessageWindow> Gone =
        std::make_unique<TMessageWindow>([](uint32_t, uint32_t, uint32_t) { return 0; });
    const TWindowHandle Handle = Gone->Handle();
    Gone.reset();
    EXPECT_FALSE(PostMessage(Handle, 1060, 1, 0));
}

}  // namespace
}  // namespace clackwise
