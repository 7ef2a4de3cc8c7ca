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
        [this](const std::vector<TMinuteRecord>& m) { return Store.Write(m, Utc(2026, 11, 1)); },
        LocalUtcOffsetMinutes};
};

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
