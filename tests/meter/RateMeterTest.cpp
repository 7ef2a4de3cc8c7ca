#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "meter/RateMeter.h"

namespace clackwise {
namespace {

constexpr int32_t Press = 0x001E0001;  // scan code 30, repeat count 1
constexpr int32_t Repeat = Press | (1 << 30);
constexpr int32_t Release = static_cast<int32_t>(0xC01E0001u);

// A meter as the start-up sequence leaves it: reset, head at the top slot.
TRateMeter StartedMeter(bool IgnoreModifiers = true) {
    TRateMeter M;
    M.Reset();
    M.KeyHead = 2047;
    M.IgnoreModifiers = IgnoreModifiers;
    return M;
}

void TypeAt(TRateMeter& M, const std::vector<uint32_t>& Times) {
    for (uint32_t T : Times) M.KeyboardMessage('A', Press, T);
}

TEST(KeystrokeLog, FiltersReleasesAndOnlyTheThreeModifiers) {
    struct Case {
        int32_t Key;
        int32_t lParam;
        bool IgnoreModifiers;
        bool Logged;
    };
    const Case Cases[] = {
        {'A', Press, true, true},     {'A', Repeat, true, true}, {'A', Release, true, false},
        {'A', Release, false, false}, {16, Press, true, false},  {17, Press, true, false},
        {18, Press, true, false},     {16, Press, false, true},  {17, Press, false, true},
        {18, Press, false, true},     {15, Press, true, true},   {19, Press, true, true},
        {0x5B, Press, true, true},  // the Windows key is not one of the three
        {16, Release, false, false},
    };
    for (const Case& C : Cases) {
        TRateMeter M = StartedMeter(C.IgnoreModifiers);
        EXPECT_EQ(M.KeyboardMessage(C.Key, C.lParam, 5000), C.Logged)
            << "key " << C.Key << " lParam " << C.lParam << " ignore " << C.IgnoreModifiers;
        EXPECT_EQ(M.CountWithin(5000, 1000), C.Logged ? 1 : 0);
    }
}

TEST(KeystrokeLog, RingIsWrittenDownwardsWithAnEmptySlotAtTheHead) {
    TRateMeter M = StartedMeter();
    TypeAt(M, {100, 200, 300});
    EXPECT_EQ(M.KeyHead, 2044);
    EXPECT_EQ(M.KeyStamps()[2044], 0u);
    EXPECT_EQ(M.KeyStamps()[2045], 300u);  // newest just above the head
    EXPECT_EQ(M.KeyStamps()[2046], 200u);
    EXPECT_EQ(M.KeyStamps()[2047], 100u);
}

TEST(KeystrokeLog, CountsAtTheWindowEdges) {
    TRateMeter M = StartedMeter();
    TypeAt(M, {8999, 9000, 9001, 9500, 10000});
    EXPECT_EQ(M.CountWithin(10000, 1000), 4);  // exactly 1000 ms old still counts
    EXPECT_EQ(M.CountWithin(10001, 1000), 3);
    EXPECT_EQ(M.CountWithin(10000, 0), 1);
    EXPECT_EQ(M.CountWithin(20000, 10000), 1);
    EXPECT_EQ(M.CountWithin(70000, 60000), 1);
    EXPECT_EQ(StartedMeter().CountWithin(10000, 60000), 0);  // empty log
}

TEST(KeystrokeLog, HoldsAtMost2047StampsAndDropsTheOldest) {
    TRateMeter M = StartedMeter();
    for (uint32_t i = 0; i < 2047; ++i) M.KeyboardMessage('A', Press, 100000 + i);
    EXPECT_EQ(M.CountWithin(110000, 60000), 2047);
    M.KeyboardMessage('A', Press, 102047);  // the 2048th overwrites 100000
    EXPECT_EQ(M.CountWithin(110000, 60000), 2047);
    EXPECT_EQ(M.CountWithin(102047, 2046), 2047);  // 100000 is gone, 100001 is the oldest
    EXPECT_EQ(M.CountWithin(102047, 2045), 2046);
    for (uint32_t i = 0; i < 5000; ++i) M.KeyboardMessage('A', Press, 103000);
    EXPECT_EQ(M.CountWithin(103000, 60000), 2047);
    EXPECT_EQ(M.Tick(103000).Rate01, 2047 * 60);
}

TEST(KeystrokeLog, TickCountZeroIsKept) {
    TRateMeter M = StartedMeter();
    TypeAt(M, {0xFFFFFFFFu, 0, 0, 1});
    EXPECT_EQ(M.CountWithin(1, 1000), 4);
    TypeAt(M, {2});
    EXPECT_EQ(M.CountWithin(2, 1000), 5);  // a stamp at tick 0 does not end the walk
}

TEST(KeystrokeLog, CountsStayRightAcrossTheWrapAndInTheFirstMinute) {
    // Typing every 500 ms from 30 s before the wrap of the tick count.
    TRateMeter M = StartedMeter();
    uint32_t T = 0u - 30000u;
    for (; T != 5000u; T += 500u) M.KeyboardMessage('A', Press, T);
    EXPECT_EQ(M.CountWithin(4999, 10000), 20);  // window straddles the wrap
    EXPECT_EQ(M.CountWithin(4999, 1000), 2);
    EXPECT_EQ(M.CountWithin(4999, 60000), 70);
    for (; T != 30000u; T += 500u) M.KeyboardMessage('A', Press, T);
    EXPECT_EQ(M.CountWithin(29999, 60000), 120);
    EXPECT_EQ(M.CountWithin(29999, 10000), 20);

    // The first minute after the count starts: Now is smaller than the window.
    TRateMeter Fresh = StartedMeter();
    TypeAt(Fresh, {5, 300, 900});
    EXPECT_EQ(Fresh.CountWithin(1000, 60000), 3);
    EXPECT_EQ(Fresh.CountWithin(1000, 1000), 3);
    EXPECT_EQ(Fresh.CountWithin(1100, 1000), 2);
    EXPECT_EQ(Fresh.CountWithin(1000, 10000), 3);
}

TEST(KeystrokeLog, AnOldStampNeverCountsAsNewAfterTheCountWrapsRound) {
    TRateMeter M = StartedMeter();
    TypeAt(M, {1000, 1100});
    // Ticks keep coming while nothing is typed; once a stamp is older than the
    // longest window it is gone for good.
    for (uint32_t T = 2000; T <= 70000; T += 1000) M.Tick(T);
    EXPECT_EQ(M.CountWithin(70000, 60000), 0);
    // 2^32 ms later the same tick values come round again.
    EXPECT_EQ(M.CountWithin(1100, 1000), 0);
    EXPECT_EQ(M.Tick(1100).Rate01, 0);
}

TEST(RateSampler, ScalesCountsToCharsPerMinute) {
    TRateMeter M = StartedMeter();
    TypeAt(M, {500, 5500, 9500, 9800, 9900});  // 3 in the last second, 5 in the last ten
    for (uint32_t T = 11000; T < 60000; T += 7000)
        TypeAt(M, {T});  // 7 more, older than 10 s at the end
    TypeAt(M, {60000});
    const TTickResult R = M.Tick(60000);
    EXPECT_EQ(R.Rate01, 1 * 60);
    EXPECT_EQ(R.Rate10, 2 * 6);  // 53000 and 60000
    EXPECT_EQ(R.Rate60, 13);
    const TRateSample& S = M.History()[2047];
    EXPECT_TRUE(S.Valid);
    EXPECT_EQ(S.Rate01, 60);
    EXPECT_EQ(S.Rate10, 12);
    EXPECT_EQ(S.Rate60, 13);
}

TEST(RateSampler, MaximaRiseOnlyWhenStrictlyGreater) {
    TRateMeter M = StartedMeter();
    TypeAt(M, {9900, 9950});
    TTickResult R = M.Tick(10000);
    EXPECT_TRUE(R.Max01Changed && R.Max10Changed && R.Max60Changed);
    EXPECT_EQ(M.Max01, 120);
    EXPECT_EQ(M.Max10, 12);
    EXPECT_EQ(M.Max60, 2);

    TypeAt(M, {10900, 10950});  // same 1-second rate again, higher 10 s and 60 s
    R = M.Tick(11000);
    EXPECT_FALSE(R.Max01Changed);
    EXPECT_TRUE(R.Max10Changed);
    EXPECT_TRUE(R.Max60Changed);
    EXPECT_EQ(M.Max01, 120);

    R = M.Tick(12000);  // nothing typed: rates fall, maxima stay
    EXPECT_EQ(R.Rate01, 0);
    EXPECT_FALSE(R.Max01Changed || R.Max10Changed || R.Max60Changed);
    EXPECT_EQ(M.Max01, 120);
    EXPECT_EQ(M.Max10, 24);
    EXPECT_EQ(M.Max60, 4);

    // Maxima loaded from the settings file may be negative; any rate beats them.
    M.Max60 = -5;
    EXPECT_TRUE(M.Tick(200000).Max60Changed);
    EXPECT_EQ(M.Max60, 0);
}

TEST(RateSampler, MarksSamples1_11_21AfterAReset) {
    TRateMeter M = StartedMeter();
    for (uint32_t T = 1; T <= 35; ++T) M.Tick(T * 1000);
    // Sample n (1-based) sits at index 2047 - (35 - n).
    for (int N = 1; N <= 35; ++N) {
        const bool Expected = N == 1 || N == 11 || N == 21 || N == 31;
        EXPECT_EQ(M.History()[2047 - (35 - N)].Mark, Expected) << "sample " << N;
    }
    EXPECT_FALSE(M.History()[2047 - 35].Valid);
}

TEST(RateSampler, SampleCountStopsAt2047WhileTheHistoryMoves) {
    TRateMeter M = StartedMeter();
    for (uint32_t T = 1; T <= 2100; ++T) {
        if (T % 2 == 0) TypeAt(M, {T * 1000 - 10});
        M.Tick(T * 1000);
    }
    EXPECT_EQ(M.SampleCount(), 2047);
    // Every record is valid and the newest is the last tick (t = 2100, even: typed).
    for (const TRateSample& S : M.History()) EXPECT_TRUE(S.Valid);
    EXPECT_EQ(M.History()[2047].Rate01, 60);
    EXPECT_EQ(M.History()[2046].Rate01, 0);
    EXPECT_EQ(M.History()[0].Rate01, 0);  // t = 53, odd
    EXPECT_EQ(M.History()[1].Rate01, 60);
}

TEST(RateSampler, ResetClearsEverythingButTheHead) {
    TRateMeter M = StartedMeter();
    TypeAt(M, {900, 950, 980});
    M.Tick(1000);
    M.Tick(2000);
    const int32_t Head = M.KeyHead;
    M.Reset();
    EXPECT_EQ(M.KeyHead, Head);
    EXPECT_EQ(M.CountWithin(1000, 60000), 0);
    EXPECT_EQ(M.SampleCount(), 0);
    EXPECT_EQ(M.MarkCountdown(), 1);
    EXPECT_EQ(M.Max01, 0);
    EXPECT_EQ(M.Max10, 0);
    EXPECT_EQ(M.Max60, 0);
    for (const TRateSample& S : M.History())
        EXPECT_FALSE(S.Valid || S.Mark || S.Rate01 || S.Rate10 || S.Rate60);
    for (uint32_t S : M.KeyStamps()) EXPECT_EQ(S, 0u);
    // Logging goes on from the same head.
    TypeAt(M, {3000});
    EXPECT_EQ(M.KeyStamps()[Head], 3000u);
    EXPECT_EQ(M.Tick(3000).Rate01, 60);
}

TEST(RateSampler, ALateTickStillAddsExactlyOneRecordAtItsOwnTime) {
    TRateMeter M = StartedMeter();
    TypeAt(M, {1000});
    M.Tick(1500);
    TypeAt(M, {2000, 3000});
    M.Tick(4200);  // 2.7 s late
    EXPECT_EQ(M.SampleCount(), 2);
    EXPECT_EQ(M.History()[2047].Rate01, 0);  // 3000 is 1200 ms old at 4200
    EXPECT_EQ(M.History()[2047].Rate10, 18);
    EXPECT_EQ(M.History()[2046].Rate01, 60);
}

// A keystroke keeps its own time, however late it reaches the meter; one that
// arrives after a tick it predates counts from that tick on, so it is in the
// next sample of each window instead of in none.
TEST(KeystrokeLog, AKeystrokeDeliveredAfterATickCountsInTheNextSamples) {
    struct Case {
        const char* What;
        uint32_t Tick;       // the tick before the keystroke is delivered
        uint32_t Key;        // the keystroke's own time
        int32_t Rates01[2];  // the 1-second rate at tick + 1000 and + 2000
        int32_t Samples10;   // how many ticks from tick + 1000 on count it in 10 s
    };
    const Case Cases[] = {
        {"posted before the tick, delivered after", 10000, 9999, {60, 0}, 10},
        {"posted at the tick's own time", 10000, 10000, {60, 0}, 10},
        {"posted after the tick", 10000, 10001, {60, 0}, 10},
        {"delivered a second late", 10000, 9000, {60, 0}, 10},
        {"posted just before the count wraps", 0xFFFFFF00u, 0xFFFFFEFFu, {60, 0}, 10},
        {"posted after the count wrapped", 0xFFFFFF00u, 0x00000010u, {60, 0}, 10},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.What);
        TRateMeter M = StartedMeter();
        M.Tick(C.Tick);
        EXPECT_TRUE(M.KeyboardMessage('A', Press, C.Key));
        EXPECT_EQ(M.Tick(C.Tick + 1000).Rate01, C.Rates01[0]);
        EXPECT_EQ(M.Tick(C.Tick + 2000).Rate01, C.Rates01[1]);
        int32_t Counted = 2;
        for (uint32_t T = C.Tick + 3000; M.Tick(T).Rate10 > 0; T += 1000) ++Counted;
        EXPECT_EQ(Counted, C.Samples10);
    }
    // Before any tick there is nothing to be late for.
    TRateMeter M = StartedMeter();
    M.KeyboardMessage('A', Press, 500);
    EXPECT_EQ(M.Tick(1600).Rate01, 0);
}

// A reset at a time: keystrokes older than it never count, however late
// they come, across the wrap too; the reset is forgotten long before the
// signed difference to it could turn a new keystroke into an old one.
TEST(RateSampler, AKeystrokeOlderThanTheLastResetNeverCounts) {
    struct Case {
        const char* What;
        uint32_t Reset;
        uint32_t Key;
        bool Counts;
    };
    const Case Cases[] = {
        {"a millisecond before", 10000, 9999, false},
        {"at the reset", 10000, 10000, true},
        {"after", 10000, 10001, true},
        {"before the count wraps, the reset after", 0x00000010u, 0xFFFFFFF0u, false},
        {"after the count wrapped, the reset before", 0xFFFFFFF0u, 0x00000010u, true},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.What);
        TRateMeter M = StartedMeter();
        M.Reset(C.Reset);
        EXPECT_TRUE(M.KeyboardMessage('A', Press, C.Key));  // a keystroke all the same
        EXPECT_EQ(M.Tick(C.Reset + 500).Rate60, C.Counts ? 1 : 0);
        EXPECT_EQ(M.Max60, C.Counts ? 1 : 0);
    }
    // Twenty-five days on, a new keystroke counts.
    TRateMeter M = StartedMeter();
    M.Reset(1000);
    M.Tick(2000);
    M.AddIdleTicks(25u * 24 * 3600);
    const uint32_t Now = M.LastTick() + 1000;
    M.KeyboardMessage('A', Press, Now - 10);
    EXPECT_EQ(M.Tick(Now).Rate01, 60);
}

// The keystrokes that waited for a tick go into the log behind those that
// are already newer than the tick, so every window still counts them all.
TEST(KeystrokeLog, KeystrokesThatWaitedJoinTheLogInTimeOrder) {
    TRateMeter M = StartedMeter();
    M.Tick(10000);
    TypeAt(M, {9950, 9960});           // late: wait for the next tick
    TypeAt(M, {10500, 11020, 11050});  // 11020 and 11050 are past the next sample
    const TTickResult R = M.Tick(11000);
    EXPECT_EQ(R.Rate01, 3 * 60);               // the two that waited and 10500
    EXPECT_EQ(M.CountWithin(12020, 1000), 2);  // 11050 and 11020, the waiting ones aged out
    EXPECT_EQ(M.Tick(11999).Rate01, 2 * 60);   // an early tick counts them no more
    EXPECT_EQ(M.Tick(20000).Rate10, 5 * 6);
    // The log is in time order, newest first.
    uint32_t Previous = 0xFFFFFFFFu;
    for (int32_t i = (M.KeyHead + 1) & 2047; M.KeyStamps()[i] != 0; i = (i + 1) & 2047) {
        EXPECT_LE(M.KeyStamps()[i], Previous);
        Previous = M.KeyStamps()[i];
    }
}

TEST(RateSampler, IdleTicksAddWhatTheMissedTicksWouldHave) {
    // The same minute of samples, ticked one by one and added at once, after
    // typing that had aged out a minute before.
    for (const uint32_t Missed : {1u, 9u, 10u, 11u, 2047u, 2048u, 2049u, 5000u, 123457u}) {
        SCOPED_TRACE(Missed);
        TRateMeter Ticked = StartedMeter(), Added = StartedMeter();
        for (TRateMeter* M : {&Ticked, &Added}) {
            TypeAt(*M, {1000, 1500});
            for (uint32_t T = 2000; T <= 63000; T += 1000) M->Tick(T);
        }
        for (uint32_t i = 1; i <= Missed; ++i) Ticked.Tick(63000 + i * 1000);
        Added.AddIdleTicks(Missed);
        EXPECT_EQ(Added.SampleCount(), Ticked.SampleCount());
        EXPECT_EQ(Added.MarkCountdown(), Ticked.MarkCountdown());
        for (int32_t i = 0; i < TRateMeter::HistorySize; ++i) {
            const TRateSample &A = Added.History()[i], &B = Ticked.History()[i];
            ASSERT_TRUE(A.Valid == B.Valid && A.Mark == B.Mark && A.Rate01 == B.Rate01 &&
                        A.Rate10 == B.Rate10 && A.Rate60 == B.Rate60)
                << "record " << i;
        }
        // Both go on from the same time.
        TypeAt(Added, {63000 + Missed * 1000 + 10});
        TypeAt(Ticked, {63000 + Missed * 1000 + 10});
        EXPECT_EQ(Added.Tick(64000 + Missed * 1000).Rate01, 60);
        EXPECT_EQ(Ticked.Tick(64000 + Missed * 1000).Rate01, 60);
    }
}

}  // namespace
}  // namespace clackwise
