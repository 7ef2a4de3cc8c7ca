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
TRateMeter StartedMeter(bool ignoreModifiers = true) {
    TRateMeter m;
    m.Reset();
    m.KeyHead = 2047;
    m.IgnoreModifiers = ignoreModifiers;
    return m;
}

void TypeAt(TRateMeter& m, const std::vector<uint32_t>& times) {
    for (uint32_t t : times) m.KeyboardMessage('A', Press, t);
}

TEST(KeystrokeLog, FiltersReleasesAndOnlyTheThreeModifiers) {
    struct Case {
        int32_t key;
        int32_t lParam;
        bool ignoreModifiers;
        bool logged;
    };
    const Case cases[] = {
        {'A', Press, true, true},     {'A', Repeat, true, true}, {'A', Release, true, false},
        {'A', Release, false, false}, {16, Press, true, false},  {17, Press, true, false},
        {18, Press, true, false},     {16, Press, false, true},  {17, Press, false, true},
        {18, Press, false, true},     {15, Press, true, true},   {19, Press, true, true},
        {0x5B, Press, true, true},  // the Windows key is not one of the three
        {16, Release, false, false},
    };
    for (const Case& c : cases) {
        TRateMeter m = StartedMeter(c.ignoreModifiers);
        EXPECT_EQ(m.KeyboardMessage(c.key, c.lParam, 5000), c.logged)
            << "key " << c.key << " lParam " << c.lParam << " ignore " << c.ignoreModifiers;
        EXPECT_EQ(m.CountWithin(5000, 1000), c.logged ? 1 : 0);
    }
}

TEST(KeystrokeLog, RingIsWrittenDownwardsWithAnEmptySlotAtTheHead) {
    TRateMeter m = StartedMeter();
    TypeAt(m, {100, 200, 300});
    EXPECT_EQ(m.KeyHead, 2044);
    EXPECT_EQ(m.KeyStamps()[2044], 0u);
    EXPECT_EQ(m.KeyStamps()[2045], 300u);  // newest just above the head
    EXPECT_EQ(m.KeyStamps()[2046], 200u);
    EXPECT_EQ(m.KeyStamps()[2047], 100u);
}

TEST(KeystrokeLog, CountsAtTheWindowEdges) {
    TRateMeter m = StartedMeter();
    TypeAt(m, {8999, 9000, 9001, 9500, 10000});
    EXPECT_EQ(m.CountWithin(10000, 1000), 4);  // exactly 1000 ms old still counts
    EXPECT_EQ(m.CountWithin(10001, 1000), 3);
    EXPECT_EQ(m.CountWithin(10000, 0), 1);
    EXPECT_EQ(m.CountWithin(20000, 10000), 1);
    EXPECT_EQ(m.CountWithin(70000, 60000), 1);
    EXPECT_EQ(StartedMeter().CountWithin(10000, 60000), 0);  // empty log
}

TEST(KeystrokeLog, HoldsAtMost2047StampsAndDropsTheOldest) {
    TRateMeter m = StartedMeter();
    for (uint32_t i = 0; i < 2047; ++i) m.KeyboardMessage('A', Press, 100000 + i);
    EXPECT_EQ(m.CountWithin(110000, 60000), 2047);
    m.KeyboardMessage('A', Press, 102047);  // the 2048th overwrites 100000
    EXPECT_EQ(m.CountWithin(110000, 60000), 2047);
    EXPECT_EQ(m.CountWithin(102047, 2046), 2047);  // 100000 is gone, 100001 is the oldest
    EXPECT_EQ(m.CountWithin(102047, 2045), 2046);
    for (uint32_t i = 0; i < 5000; ++i) m.KeyboardMessage('A', Press, 103000);
    EXPECT_EQ(m.CountWithin(103000, 60000), 2047);
    EXPECT_EQ(m.Tick(103000).Rate01, 2047 * 60);
}

TEST(KeystrokeLog, TickCountZeroIsKept) {
    TRateMeter m = StartedMeter();
    TypeAt(m, {0xFFFFFFFFu, 0, 0, 1});
    EXPECT_EQ(m.CountWithin(1, 1000), 4);
    TypeAt(m, {2});
    EXPECT_EQ(m.CountWithin(2, 1000), 5);  // a stamp at tick 0 does not end the walk
}

TEST(KeystrokeLog, CountsStayRightAcrossTheWrapAndInTheFirstMinute) {
    // Typing every 500 ms from 30 s before the wrap of the tick count.
    TRateMeter m = StartedMeter();
    uint32_t t = 0u - 30000u;
    for (; t != 5000u; t += 500u) m.KeyboardMessage('A', Press, t);
    EXPECT_EQ(m.CountWithin(4999, 10000), 20);  // window straddles the wrap
    EXPECT_EQ(m.CountWithin(4999, 1000), 2);
    EXPECT_EQ(m.CountWithin(4999, 60000), 70);
    for (; t != 30000u; t += 500u) m.KeyboardMessage('A', Press, t);
    EXPECT_EQ(m.CountWithin(29999, 60000), 120);
    EXPECT_EQ(m.CountWithin(29999, 10000), 20);

    // The first minute after the count starts: Now is smaller than the window.
    TRateMeter fresh = StartedMeter();
    TypeAt(fresh, {5, 300, 900});
    EXPECT_EQ(fresh.CountWithin(1000, 60000), 3);
    EXPECT_EQ(fresh.CountWithin(1000, 1000), 3);
    EXPECT_EQ(fresh.CountWithin(1100, 1000), 2);
    EXPECT_EQ(fresh.CountWithin(1000, 10000), 3);
}

TEST(KeystrokeLog, AnOldStampNeverCountsAsNewAfterTheCountWrapsRound) {
    TRateMeter m = StartedMeter();
    TypeAt(m, {1000, 1100});
    // Ticks keep coming while nothing is typed; once a stamp is older than the
    // longest window it is gone for good.
    for (uint32_t t = 2000; t <= 70000; t += 1000) m.Tick(t);
    EXPECT_EQ(m.CountWithin(70000, 60000), 0);
    // 2^32 ms later the same tick values come round again.
    EXPECT_EQ(m.CountWithin(1100, 1000), 0);
    EXPECT_EQ(m.Tick(1100).Rate01, 0);
}

TEST(RateSampler, ScalesCountsToCharsPerMinute) {
    TRateMeter m = StartedMeter();
    TypeAt(m, {500, 5500, 9500, 9800, 9900});  // 3 in the last second, 5 in the last ten
    for (uint32_t t = 11000; t < 60000; t += 7000)
        TypeAt(m, {t});  // 7 more, older than 10 s at the end
    TypeAt(m, {60000});
    const TTickResult r = m.Tick(60000);
    EXPECT_EQ(r.Rate01, 1 * 60);
    EXPECT_EQ(r.Rate10, 2 * 6);  // 53000 and 60000
    EXPECT_EQ(r.Rate60, 13);
    const TRateSample& s = m.History()[2047];
    EXPECT_TRUE(s.Valid);
    EXPECT_EQ(s.Rate01, 60);
    EXPECT_EQ(s.Rate10, 12);
    EXPECT_EQ(s.Rate60, 13);
}

TEST(RateSampler, MaximaRiseOnlyWhenStrictlyGreater) {
    TRateMeter m = StartedMeter();
    TypeAt(m, {9900, 9950});
    TTickResult r = m.Tick(10000);
    EXPECT_TRUE(r.Max01Changed && r.Max10Changed && r.Max60Changed);
    EXPECT_EQ(m.Max01, 120);
    EXPECT_EQ(m.Max10, 12);
    EXPECT_EQ(m.Max60, 2);

    TypeAt(m, {10900, 10950});  // same 1-second rate again, higher 10 s and 60 s
    r = m.Tick(11000);
    EXPECT_FALSE(r.Max01Changed);
    EXPECT_TRUE(r.Max10Changed);
    EXPECT_TRUE(r.Max60Changed);
    EXPECT_EQ(m.Max01, 120);

    r = m.Tick(12000);  // nothing typed: rates fall, maxima stay
    EXPECT_EQ(r.Rate01, 0);
    EXPECT_FALSE(r.Max01Changed || r.Max10Changed || r.Max60Changed);
    EXPECT_EQ(m.Max01, 120);
    EXPECT_EQ(m.Max10, 24);
    EXPECT_EQ(m.Max60, 4);

    // Maxima loaded from the settings file may be negative; any rate beats them.
    m.Max60 = -5;
    EXPECT_TRUE(m.Tick(200000).Max60Changed);
    EXPECT_EQ(m.Max60, 0);
}

TEST(RateSampler, MarksSamples1_11_21AfterAReset) {
    TRateMeter m = StartedMeter();
    for (uint32_t t = 1; t <= 35; ++t) m.Tick(t * 1000);
    // Sample n (1-based) sits at index 2047 - (35 - n).
    for (int n = 1; n <= 35; ++n) {
        const bool expected = n == 1 || n == 11 || n == 21 || n == 31;
        EXPECT_EQ(m.History()[2047 - (35 - n)].Mark, expected) << "sample " << n;
    }
    EXPECT_FALSE(m.History()[2047 - 35].Valid);
}

TEST(RateSampler, SampleCountStopsAt2047WhileTheHistoryMoves) {
    TRateMeter m = StartedMeter();
    for (uint32_t t = 1; t <= 2100; ++t) {
        if (t % 2 == 0) TypeAt(m, {t * 1000 - 10});
        m.Tick(t * 1000);
    }
    EXPECT_EQ(m.SampleCount(), 2047);
    // Every record is valid and the newest is the last tick (t = 2100, even: typed).
    for (const TRateSample& s : m.History()) EXPECT_TRUE(s.Valid);
    EXPECT_EQ(m.History()[2047].Rate01, 60);
    EXPECT_EQ(m.History()[2046].Rate01, 0);
    EXPECT_EQ(m.History()[0].Rate01, 0);  // t = 53, odd
    EXPECT_EQ(m.History()[1].Rate01, 60);
}

TEST(RateSampler, ResetClearsEverythingButTheHead) {
    TRateMeter m = StartedMeter();
    TypeAt(m, {900, 950, 980});
    m.Tick(1000);
    m.Tick(2000);
    const int32_t head = m.KeyHead;
    m.Reset();
    EXPECT_EQ(m.KeyHead, head);
    EXPECT_EQ(m.CountWithin(1000, 60000), 0);
    EXPECT_EQ(m.SampleCount(), 0);
    EXPECT_EQ(m.MarkCountdown(), 1);
    EXPECT_EQ(m.Max01, 0);
    EXPECT_EQ(m.Max10, 0);
    EXPECT_EQ(m.Max60, 0);
    for (const TRateSample& s : m.History())
        EXPECT_FALSE(s.Valid || s.Mark || s.Rate01 || s.Rate10 || s.Rate60);
    for (uint32_t s : m.KeyStamps()) EXPECT_EQ(s, 0u);
    // Logging goes on from the same head.
    TypeAt(m, {3000});
    EXPECT_EQ(m.KeyStamps()[head], 3000u);
    EXPECT_EQ(m.Tick(3000).Rate01, 60);
}

TEST(RateSampler, ALateTickStillAddsExactlyOneRecordAtItsOwnTime) {
    TRateMeter m = StartedMeter();
    TypeAt(m, {1000});
    m.Tick(1500);
    TypeAt(m, {2000, 3000});
    m.Tick(4200);  // 2.7 s late
    EXPECT_EQ(m.SampleCount(), 2);
    EXPECT_EQ(m.History()[2047].Rate01, 0);  // 3000 is 1200 ms old at 4200
    EXPECT_EQ(m.History()[2047].Rate10, 18);
    EXPECT_EQ(m.History()[2046].Rate01, 60);
}

// A keystroke keeps its own time, however late it reaches the meter; one that
// arrives after a tick it predates counts from that tick on, so it is in the
// next sample of each window instead of in none.
TEST(KeystrokeLog, AKeystrokeDeliveredAfterATickCountsInTheNextSamples) {
    struct Case {
        const char* what;
        uint32_t tick;       // the tick before the keystroke is delivered
        uint32_t key;        // the keystroke's own time
        int32_t rates01[2];  // the 1-second rate at tick + 1000 and + 2000
        int32_t samples10;   // how many ticks from tick + 1000 on count it in 10 s
    };
    const Case cases[] = {
        {"posted before the tick, delivered after", 10000, 9999, {60, 0}, 10},
        {"posted at the tick's own time", 10000, 10000, {60, 0}, 10},
        {"posted after the tick", 10000, 10001, {60, 0}, 10},
        {"delivered a second late", 10000, 9000, {60, 0}, 10},
        {"posted just before the count wraps", 0xFFFFFF00u, 0xFFFFFEFFu, {60, 0}, 10},
        {"posted after the count wrapped", 0xFFFFFF00u, 0x00000010u, {60, 0}, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TRateMeter m = StartedMeter();
        m.Tick(c.tick);
        EXPECT_TRUE(m.KeyboardMessage('A', Press, c.key));
        EXPECT_EQ(m.Tick(c.tick + 1000).Rate01, c.rates01[0]);
        EXPECT_EQ(m.Tick(c.tick + 2000).Rate01, c.rates01[1]);
        int32_t counted = 2;
        for (uint32_t t = c.tick + 3000; m.Tick(t).Rate10 > 0; t += 1000) ++counted;
        EXPECT_EQ(counted, c.samples10);
    }
    // Before any tick there is nothing to be late for.
    TRateMeter m = StartedMeter();
    m.KeyboardMessage('A', Press, 500);
    EXPECT_EQ(m.Tick(1600).Rate01, 0);
}

// A reset at a time: keystrokes older than it never count, however late
// they come, across the wrap too; the reset is forgotten long before the
// signed difference to it could turn a new keystroke into an old one.
TEST(RateSampler, AKeystrokeOlderThanTheLastResetNeverCounts) {
    struct Case {
        const char* what;
        uint32_t reset;
        uint32_t key;
        bool counts;
    };
    const Case cases[] = {
        {"a millisecond before", 10000, 9999, false},
        {"at the reset", 10000, 10000, true},
        {"after", 10000, 10001, true},
        {"before the count wraps, the reset after", 0x00000010u, 0xFFFFFFF0u, false},
        {"after the count wrapped, the reset before", 0xFFFFFFF0u, 0x00000010u, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TRateMeter m = StartedMeter();
        m.Reset(c.reset);
        EXPECT_TRUE(m.KeyboardMessage('A', Press, c.key));  // a keystroke all the same
        EXPECT_EQ(m.Tick(c.reset + 500).Rate60, c.counts ? 1 : 0);
        EXPECT_EQ(m.Max60, c.counts ? 1 : 0);
    }
    // Twenty-five days on, a new keystroke counts.
    TRateMeter m = StartedMeter();
    m.Reset(1000);
    m.Tick(2000);
    m.AddIdleTicks(25u * 24 * 3600);
    const uint32_t now = m.LastTick() + 1000;
    m.KeyboardMessage('A', Press, now - 10);
    EXPECT_EQ(m.Tick(now).Rate01, 60);
}

// The keystrokes that waited for a tick go into the log behind those that
// are already newer than the tick, so every window still counts them all.
TEST(KeystrokeLog, KeystrokesThatWaitedJoinTheLogInTimeOrder) {
    TRateMeter m = StartedMeter();
    m.Tick(10000);
    TypeAt(m, {9950, 9960});           // late: wait for the next tick
    TypeAt(m, {10500, 11020, 11050});  // 11020 and 11050 are past the next sample
    const TTickResult r = m.Tick(11000);
    EXPECT_EQ(r.Rate01, 3 * 60);               // the two that waited and 10500
    EXPECT_EQ(m.CountWithin(12020, 1000), 2);  // 11050 and 11020, the waiting ones aged out
    EXPECT_EQ(m.Tick(11999).Rate01, 2 * 60);   // an early tick counts them no more
    EXPECT_EQ(m.Tick(20000).Rate10, 5 * 6);
    // The log is in time order, newest first.
    uint32_t previous = 0xFFFFFFFFu;
    for (int32_t i = (m.KeyHead + 1) & 2047; m.KeyStamps()[i] != 0; i = (i + 1) & 2047) {
        EXPECT_LE(m.KeyStamps()[i], previous);
        previous = m.KeyStamps()[i];
    }
}

TEST(RateSampler, IdleTicksAddWhatTheMissedTicksWouldHave) {
    // The same minute of samples, ticked one by one and added at once, after
    // typing that had aged out a minute before.
    for (const uint32_t missed : {1u, 9u, 10u, 11u, 2047u, 2048u, 2049u, 5000u, 123457u}) {
        SCOPED_TRACE(missed);
        TRateMeter ticked = StartedMeter(), added = StartedMeter();
        for (TRateMeter* m : {&ticked, &added}) {
            TypeAt(*m, {1000, 1500});
            for (uint32_t t = 2000; t <= 63000; t += 1000) m->Tick(t);
        }
        for (uint32_t i = 1; i <= missed; ++i) ticked.Tick(63000 + i * 1000);
        added.AddIdleTicks(missed);
        EXPECT_EQ(added.SampleCount(), ticked.SampleCount());
        EXPECT_EQ(added.MarkCountdown(), ticked.MarkCountdown());
        for (int32_t i = 0; i < TRateMeter::HistorySize; ++i) {
            const TRateSample &a = added.History()[i], &b = ticked.History()[i];
            ASSERT_TRUE(a.Valid == b.Valid && a.Mark == b.Mark && a.Rate01 == b.Rate01 &&
                        a.Rate10 == b.Rate10 && a.Rate60 == b.Rate60)
                << "record " << i;
        }
        // Both go on from the same time.
        TypeAt(added, {63000 + missed * 1000 + 10});
        TypeAt(ticked, {63000 + missed * 1000 + 10});
        EXPECT_EQ(added.Tick(64000 + missed * 1000).Rate01, 60);
        EXPECT_EQ(ticked.Tick(64000 + missed * 1000).Rate01, 60);
    }
}

}  // namespace
}  // namespace clackwise
