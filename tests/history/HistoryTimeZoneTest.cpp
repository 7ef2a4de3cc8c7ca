// Local days across daylight-saving changes and travel, with this system's
// own time zones (TZ) giving the offsets, as the program gets them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "history/HistoryReader.h"
#include "history/HistoryRecorder.h"
#include "history/HistoryStore.h"
#include "platform/WallClock.h"
#include "tests/history/HistoryTestSupport.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestClock.h"
#include "ui/history/HistoryDates.h"

namespace clackwise::test {
namespace {

using namespace history;

class TimeZone : public ::testing::Test {
  protected:
    void TearDown() override {
        unsetenv("TZ");
        tzset();
    }
    static void Travel(const char* Zone) {
        setenv("TZ", Zone, 1);
        tzset();
    }

    TTempDir Dir;
    THistoryStore Store{HistoryFileIn(Dir.Path(), "desk")};
    THistoryRecorder Recorder{
        [this](const std::vector<TMinuteRecord>& M) { return Store.Write(M, Utc(2026, 11, 1)); },
        LocalUtcOffsetMinutes};
};

// The window's "today" is the local date of the program's clock, on the
// nights a UTC date, a year or a leap day would get wrong.
TEST_F(TimeZone, TodayIsTheLocalDateOfTheProgramsClockAtEveryEdge) {
    const struct {
        const char* Zone;
        int64_t Now;
        int Year, Month, Day;
    } Cases[] = {
        {"Europe/Berlin", Utc(2026, 12, 31, 22, 59, 59), 2026, 12, 31},
        {"Europe/Berlin", Utc(2026, 12, 31, 23, 0, 10), 2027, 1, 1},
        {"America/New_York", Utc(2027, 1, 1, 4, 59), 2026, 12, 31},
        {"Pacific/Kiritimati", Utc(2026, 12, 31, 10, 0), 2027, 1, 1},
        {"Europe/Berlin", Utc(2028, 2, 28, 23, 30), 2028, 2, 29},
        {"Europe/Berlin", Utc(2028, 2, 29, 23, 30), 2028, 3, 1},
        {"Europe/Berlin", Utc(2026, 3, 28, 23, 30), 2026, 3, 29},    // the 23-hour day
        {"Europe/Berlin", Utc(2026, 10, 25, 22, 59), 2026, 10, 25},  // the 25-hour day
        {"UTC", Utc(2030, 1, 1, 0, 0, 10), 2030, 1, 1},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(std::string(C.Zone) + " at " + std::to_string(C.Now));
        Travel(C.Zone);
        SetWallClock(C.Now);  // never the real date: the case's own
        EXPECT_EQ(LocalToday(), DaysFromCivil(C.Year, C.Month, C.Day));
        EXPECT_EQ(LocalUtcOffset(C.Now / 60), LocalUtcOffsetMinutes(C.Now));
    }
}

TEST_F(TimeZone, SpringForwardKeepsOneLocalDayWithTheOffsetOfEachMinute) {
    Travel("Europe/Berlin");
    // 01:59:30 CET, then 03:00:00 CEST a minute later.
    Type(Recorder, Utc(2026, 3, 29, 0, 59, 30) * 1000, 10);
    Type(Recorder, Utc(2026, 3, 29, 1, 0, 0) * 1000, 20);
    Recorder.Flush();
    const auto Rows = MinuteRows(Store.File().string());
    ASSERT_EQ(Rows.size(), 2u);
    EXPECT_EQ(Rows[0].UtcOffset, 60);
    EXPECT_EQ(Rows[1].UtcOffset, 120);
    const auto Days = DayRows(Store.File().string());
    ASSERT_EQ(Days.size(), 1u);
    EXPECT_EQ(Days[0].Day, DaysFromCivil(2026, 3, 29));
    EXPECT_EQ(Days[0].Chars, 30);
    EXPECT_EQ(HoursThatDisagreeWithTheirMinutes(Store.File().string()), "");
}

TEST_F(TimeZone, FallBackCountsBothHalfPastTwosInHourTwoOfTheSameDay) {
    Travel("Europe/Berlin");
    Type(Recorder, Utc(2026, 10, 25, 0, 30) * 1000, 5);  // 02:30 CEST
    Type(Recorder, Utc(2026, 10, 25, 1, 30) * 1000, 7);  // 02:30 CET
    Recorder.Flush();
    ASSERT_EQ(MinuteRows(Store.File().string()).size(), 2u);
    const THistoryReader Reader = THistoryReader::Open(Dir.Path());
    const int32_t Day = DaysFromCivil(2026, 10, 25);
    ASSERT_EQ(Reader.Days(Day, Day).size(), 1u);
    EXPECT_EQ(Reader.WeekByHour(Day, Day)[Weekday(Day)][2].Chars, 12);
    EXPECT_EQ(HoursThatDisagreeWithTheirMinutes(Store.File().string()), "");
}

TEST_F(TimeZone, TravelWestKeepsTheEveningOnTheDayItWasTypedIn) {
    Travel("Europe/Berlin");
    Type(Recorder, Utc(2026, 3, 2, 20, 0) * 1000, 10);  // 21:00 in Berlin, Monday
    Travel("America/New_York");
    Type(Recorder, Utc(2026, 3, 2, 23, 30) * 1000, 10);  // 18:30 in New York, Monday
    Type(Recorder, Utc(2026, 3, 3, 4, 30) * 1000, 10);   // 23:30 in New York, still Monday
    Travel("Asia/Tokyo");
    Type(Recorder, Utc(2026, 3, 3, 16, 0) * 1000, 10);  // 01:00 in Tokyo, Wednesday
    Recorder.Flush();
    const auto Rows = MinuteRows(Store.File().string());
    ASSERT_EQ(Rows.size(), 4u);
    EXPECT_EQ(Rows[0].UtcOffset, 60);
    EXPECT_EQ(Rows[1].UtcOffset, -300);
    EXPECT_EQ(Rows[3].UtcOffset, 540);
    const auto Days = DayRows(Store.File().string());
    ASSERT_EQ(Days.size(), 2u);
    EXPECT_EQ(Days[0].Day, DaysFromCivil(2026, 3, 2));
    EXPECT_EQ(Days[0].Chars, 30);
    EXPECT_EQ(Days[1].Day, DaysFromCivil(2026, 3, 4));
    EXPECT_EQ(DaysThatDisagreeWithTheirMinutes(Store.File().string()), "");
}

}  // namespace
}  // namespace clackwise::test
