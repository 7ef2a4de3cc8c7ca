// The window's data from real history files, through the store and its
// reader, against the same minutes held in memory.
#include <gtest/gtest.h>

#include <tuple>

#include "history/HistoryStore.h"
#include "tests/history-window/HistoryFixture.h"
#include "tests/support/Files.h"
#include "tests/support/MemoryHistorySource.h"
#include "tests/support/SyntheticHistoryFile.h"
#include "tests/support/TempDir.h"
#include "ui/history/HistoryDates.h"
#include "ui/history/HistoryReaderSource.h"

namespace clackwise {
namespace {

// When the files are written: after the fixture's last day, on any real day.
const int64_t WrittenAt = int64_t{DayNumber(2026, 2, 1)} * 86400;

struct THistoryReaderSourceTest : testing::Test {
    test::TTempDir Dir;
    TMemoryHistorySource Memory;

    // The fixture's rows, machine by machine, into their files.
    void WriteFixture() {
        test::AddFixture(Memory);
        for (const std::string& Machine : Memory.Machines()) {
            const std::vector<TMinuteRecord> Rows = MinutesOf(Machine);
            history::THistoryStore Store(history::HistoryFileIn(Dir.Path(), Machine));
            ASSERT_TRUE(Store.Write(Rows, WrittenAt)) << Store.TakeNotice();
        }
    }
    std::vector<TMinuteRecord> MinutesOf(const std::string& Machine) {
        std::vector<TMinuteRecord> All;
        for (const TDayRecord& D : Memory.Days(Machine))
            for (const TMinuteRecord& M : Memory.Minutes(D.Day, Machine)) All.push_back(M);
        return All;
    }
};

TEST_F(THistoryReaderSourceTest, TheFilesGiveWhatTheSameMinutesInMemoryGive) {
    WriteFixture();
    THistoryReaderSource Files(Dir.Path());
    // Nothing is read on the caller's thread: the first ask starts the read.
    EXPECT_THROW(Files.Machines(), THistoryPending);
    EXPECT_EQ(test::Answered([&] { return Files.Machines(); }), Memory.Machines());
    for (const std::string Machine : {"", "buero", "laptop"}) {
        SCOPED_TRACE(Machine);
        const std::vector<TDayRecord> Want = Memory.Days(Machine),
                                      Got = test::Answered([&] { return Files.Days(Machine); });
        ASSERT_EQ(Got.size(), Want.size());
        for (size_t I = 0; I < Want.size(); ++I) {
            EXPECT_EQ(Got[I].Day, Want[I].Day);
            EXPECT_EQ(Got[I].Chars, Want[I].Chars);
            // Each peak with its minute and the clock then, as the day row names them.
            EXPECT_EQ(std::tie(Got[I].Peak01, Got[I].Peak01At, Got[I].Peak01Offset, Got[I].Peak10,
                               Got[I].Peak10At, Got[I].Peak10Offset, Got[I].Peak60, Got[I].Peak60At,
                               Got[I].Peak60Offset),
                      std::tie(Want[I].Peak01, Want[I].Peak01At, Want[I].Peak01Offset,
                               Want[I].Peak10, Want[I].Peak10At, Want[I].Peak10Offset,
                               Want[I].Peak60, Want[I].Peak60At, Want[I].Peak60Offset));
        }
        const TDayNumber From = DayNumber(2025, 12, 1), To = DayNumber(2026, 1, 31);
        EXPECT_EQ(test::Answered([&] { return Files.HourSums(From, To, Machine); }).Chars,
                  Memory.HourSums(From, To, Machine).Chars);
        const TDayNumber Jan5 = DayNumber(2026, 1, 5);
        const std::vector<TMinuteRecord> M =
            test::Answered([&] { return Files.Minutes(Jan5, Machine); });
        const std::vector<TMinuteRecord> W = Memory.Minutes(Jan5, Machine);
        EXPECT_EQ(M, W);
    }
    Files.Release();
    // After letting go, it reads again.
    EXPECT_THROW(Files.Days(""), THistoryPending);
    EXPECT_EQ(test::Answered([&] { return Files.Days(""); }).size(), Memory.Days("").size());
}

TEST_F(THistoryReaderSourceTest, AFoldedHourIsSpreadOverItsMinutesWithItsCountsKept) {
    WriteFixture();
    {
        history::THistoryStore Store(history::HistoryFileIn(Dir.Path(), "buero"));
        ASSERT_TRUE(Store.Open(WrittenAt));
        EXPECT_GT(Store.FoldMinutesBefore(TUtcMinute{DayNumber(2026, 1, 13)} * 86400), 0);
    }
    THistoryReaderSource Files(Dir.Path());
    const std::vector<TMinuteRecord> Day =
        test::Answered([&] { return Files.Minutes(DayNumber(2026, 1, 12), "buero"); });
    ASSERT_EQ(Day.size(), 60u);  // 08:00 to 08:59, from one folded row
    int64_t Chars = 0;
    for (const TMinuteRecord& M : Day) Chars += M.Chars;
    EXPECT_EQ(Chars, 30 * 250);
    EXPECT_EQ(Day.front().Peak60, 250);
}

TEST_F(THistoryReaderSourceTest,
       AFileThatBreaksWhileOpenLeavesItsMachineOutOfEveryFigureAndIsNamed) {
    // Months of long days: more than the day rows (and the minute rows of
    // their peaks) bring into SQLite's cache.
    const TDayNumber From = DayNumber(2025, 9, 1), To = DayNumber(2025, 12, 31);
    std::string Error;
    ASSERT_GT(WriteSyntheticHistory(Dir.Path(), "buero", From, To, 1, 100, Error), 0) << Error;
    ASSERT_GT(WriteSyntheticHistory(Dir.Path(), "laptop", From, To, 2, 1200, Error), 0) << Error;
    THistoryReaderSource Files(Dir.Path());
    test::Answered([&] { return Files.Machines(); });
    const std::vector<TDayRecord> Buero = test::Answered([&] { return Files.Days("buero"); });
    const THourSums BueroHours = test::Answered([&] { return Files.HourSums(From, To, "buero"); });
    ASSERT_GT(test::Answered([&] { return Files.Days(""); })[0].Chars, Buero[0].Chars);
    const uint64_t Before = Files.Revision();

    // Overwritten in place while its connection is open, as a broken sync might.
    const std::filesystem::path Laptop = history::HistoryFileIn(Dir.Path(), "laptop");
    test::TTempDir Aside;
    std::filesystem::copy_file(Laptop, Aside / "good");
    test::WriteFile(Laptop.string(), std::string(std::filesystem::file_size(Laptop), 'x'));
    // A day's minutes, which no earlier read brought into SQLite's cache.
    test::Answered([&] { return Files.Minutes(To - 3, ""); });
    // The day rows read with it are taken back: every figure comes from the rest.
    EXPECT_GT(Files.Revision(), Before);
    const auto OnlyBuero = [&] {
        EXPECT_EQ(test::Answered([&] { return Files.Machines(); }),
                  std::vector<std::string>{"buero"});
        const std::vector<TDayRecord> Days = test::Answered([&] { return Files.Days(""); });
        ASSERT_EQ(Days.size(), Buero.size());
        for (size_t I = 0; I < Days.size(); ++I) {
            EXPECT_EQ(Days[I].Chars, Buero[I].Chars);
            EXPECT_EQ(Days[I].Peak01, Buero[I].Peak01);
        }
        EXPECT_EQ(test::Answered([&] { return Files.HourSums(From, To, ""); }).Chars,
                  BueroHours.Chars);
        ASSERT_EQ(Files.Problems().size(), 1u);
        EXPECT_EQ(Files.Problems()[0].rfind(Laptop.string() + ": ", 0), 0u) << Files.Problems()[0];
    };
    OnlyBuero();
    // A change in the folder: it is tried again, still broken, named once.
    Files.Changed();
    OnlyBuero();
    // Mended by the next sync: it counts again.
    test::WriteFile(Laptop.string(), test::ReadFile(Aside / "good"));
    Files.Changed();
    EXPECT_EQ(test::Answered([&] { return Files.Machines(); }).size(), 2u);
    EXPECT_GT(test::Answered([&] { return Files.Days(""); })[0].Chars, Buero[0].Chars);
    EXPECT_TRUE(Files.Problems().empty());
}

TEST_F(THistoryReaderSourceTest, AMissingFolderIsAnEmptyHistory) {
    THistoryReaderSource Files(Dir / "nothing-here");
    EXPECT_TRUE(test::Answered([&] { return Files.Machines(); }).empty());
    EXPECT_TRUE(test::Answered([&] { return Files.Days(""); }).empty());
    EXPECT_TRUE(test::Answered([&] { return Files.Minutes(0, ""); }).empty());
}

}  // namespace
}  // namespace clackwise
