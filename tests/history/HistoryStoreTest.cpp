// The history's record and file on real files in temporary folders, with the
// recorder on a clock the test sets. Portable: also run under Wine.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "history/HistoryCsv.h"
#include "history/HistoryReader.h"
#include "history/HistoryRecorder.h"
#include "history/HistoryRecording.h"
#include "history/HistorySchema.h"
#include "history/HistoryStore.h"
#include "history/Sqlite.h"
#include "i18n/Translate.h"
#include "tests/history/FaultVfs.h"
#include "tests/history/HistoryTestSupport.h"
#include "tests/support/Files.h"
#include "tests/support/TempDir.h"

namespace clackwise::test {
namespace {

using namespace history;
namespace fs = std::filesystem;

constexpr int32_t Cet = 60;

// A recorder writing into a store of its own, at the test's clock.
struct TRecordedFile {
    explicit TRecordedFile(const fs::path& Folder, const std::string& Machine = "desk",
                           int32_t Offset = Cet)
        : Store(HistoryFileIn(Folder, Machine)),
          Recorder([this](const std::vector<TMinuteRecord>& M) { return Store.Write(M, Now); },
                   FixedOffset(Offset)) {}
    std::string Path() const { return Store.File().string(); }

    int64_t Now = Utc(2026, 3, 2, 12);
    THistoryStore Store;
    THistoryRecorder Recorder;
};

TMinuteRecord Row(int64_t Start, int32_t Offset, int64_t Chars, int64_t Active, int32_t P01,
                  int32_t P10, int32_t P60, int64_t Corrections = 0) {
    return {Start, Offset, 1, Chars, Active, P01, P10, P60, Corrections};
}

TEST(Store, AScriptedDayGivesOneRowPerTypedMinuteAndADayRowEqualToThem) {
    TTempDir Dir;
    TRecordedFile File(Dir.Path());
    const int64_t T0 = Utc(2026, 3, 2, 7, 59, 50);  // 08:59:50 in Berlin
    Type(File.Recorder, T0 * 1000, 30);             // 6 seconds of the minute
    Type(File.Recorder, (T0 + 20) * 1000, 120, 100);
    File.Recorder.Sample((T0 + 40) * 1000, 600, 300, 120);
    // Idle seconds of the sampler change nothing.
    for (int S = 0; S < 300; ++S) File.Recorder.Sample((T0 + 60 + S) * 1000, 0, 0, 0);
    Type(File.Recorder, Utc(2026, 3, 2, 14, 30) * 1000, 10);
    File.Recorder.Flush();

    const int64_t M0 = Utc(2026, 3, 2, 7, 59);
    EXPECT_EQ(MinuteRows(File.Path()),
              (std::vector<TMinuteRecord>{Row(M0, Cet, 30, 6, 60, 60, 60),
                                          Row(M0 + 60, Cet, 120, 12, 600, 300, 120),
                                          Row(Utc(2026, 3, 2, 14, 30), Cet, 10, 2, 60, 60, 60)}));
    const int32_t Day = DaysFromCivil(2026, 3, 2);
    EXPECT_EQ(DayRows(File.Path()),
              (std::vector<TDayRecord>{{Day, 160, 20, 600, M0 + 60, 300, M0 + 60, 120, M0 + 60}}));
}

TEST(Store, MinutesAndDaysEndAtTheirBoundaries) {
    struct TCase {
        const char* Name;
        int32_t Offset;
        int64_t FirstMs, SecondMs;
        bool SameMinute, SameDay;
    };
    const int64_t Noon = Utc(2026, 3, 2, 12) * 1000;
    const int64_t LocalMidnight = Utc(2026, 3, 2, 23) * 1000;  // 00:00 in Berlin
    const TCase Cases[] = {
        {"last and first millisecond of a minute", Cet, Noon - 1, Noon, false, true},
        {"one minute, first and last millisecond", Cet, Noon, Noon + 59999, true, true},
        {"local midnight east of UTC", Cet, LocalMidnight - 1, LocalMidnight, false, false},
        {"UTC midnight is no day's end in Berlin", Cet, Utc(2026, 3, 3) * 1000 - 1,
         Utc(2026, 3, 3) * 1000, false, true},
        {"local midnight west of UTC", -300, Utc(2026, 3, 3, 5) * 1000 - 1,
         Utc(2026, 3, 3, 5) * 1000, false, false},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        TTempDir Dir;
        TRecordedFile File(Dir.Path(), "desk", C.Offset);
        File.Recorder.Keystroke(C.FirstMs);
        File.Recorder.Keystroke(C.SecondMs);
        File.Recorder.Flush();
        EXPECT_EQ(MinuteRows(File.Path()).size(), C.SameMinute ? 1u : 2u);
        EXPECT_EQ(DayRows(File.Path()).size(), C.SameDay ? 1u : 2u);
        EXPECT_EQ(DaysThatDisagreeWithTheirMinutes(File.Path()), "");
    }
}

TEST(Store, AMinuteIsWrittenWhenItEndsAndNotBefore) {
    TTempDir Dir;
    int Writes = 0;
    THistoryStore Store(HistoryFileIn(Dir.Path(), "desk"));
    THistoryRecorder Recorder(
        [&](const std::vector<TMinuteRecord>& M) {
            ++Writes;
            return Store.Write(M, Utc(2026, 3, 2));
        },
        FixedOffset(0));
    const int64_t T = Utc(2026, 3, 2, 10) * 1000;
    Type(Recorder, T, 50);  // ten seconds of typing
    for (int S = 11; S < 60; ++S) Recorder.Sample(T + S * 1000, 0, 0, 0);
    EXPECT_EQ(Writes, 0);
    EXPECT_TRUE(Recorder.InProgress());
    Recorder.Sample(T + 60000, 0, 0, 0);
    EXPECT_EQ(Writes, 1);
    // An hour of the sampler's zeros, and of nothing at all, writes nothing.
    for (int S = 61; S < 3600; ++S) Recorder.Sample(T + S * 1000, 0, 0, 0);
    Recorder.Flush();
    EXPECT_EQ(Writes, 1);
    EXPECT_EQ(MinuteRows(Store.File().string()).size(), 1u);
}

TEST(Store, AWallClockThatJumpsNeverGivesANegativeDoubledOrOverfullRow) {
    TTempDir Dir;
    TRecordedFile File(Dir.Path());
    const int64_t T = Utc(2026, 3, 2, 10, 5) * 1000;
    int64_t Typed = 0;
    const auto TypeAt = [&](int64_t At, int32_t Count) {
        Type(File.Recorder, At, Count);
        Typed += Count;
    };
    TypeAt(T, 50);               // 10:05:00 .. 10:05:10
    TypeAt(T - 30000, 50);       // set back into the minute before
    TypeAt(T + 1000, 250);       // and forward into 10:05 again, the same seconds
    TypeAt(T + 86400000, 5);     // a day ahead (a wrong clock) ...
    TypeAt(T + 20000, 5);        // ... put right
    File.Recorder.Keystroke(T);  // a late key of a minute already written
    ++Typed;
    File.Recorder.Flush();

    const std::vector<TMinuteRecord> Rows = MinuteRows(File.Path());
    int64_t Chars = 0;
    for (const TMinuteRecord& M : Rows) {
        EXPECT_GT(M.Chars, 0);
        EXPECT_GE(M.ActiveSeconds, 1);
        EXPECT_LE(M.ActiveSeconds, 60);
        Chars += M.Chars;
    }
    EXPECT_EQ(Chars, Typed);     // each keystroke once: none lost, none doubled
    ASSERT_EQ(Rows.size(), 3u);  // 10:04, 10:05 and the wrong day's minute
    EXPECT_EQ(Rows[1].Chars, 50 + 250 + 5 + 1);
    EXPECT_EQ(DaysThatDisagreeWithTheirMinutes(File.Path()), "");
}

TEST(Store, TwoWritersOfOneFileLoseAndDoubleNothing) {
    TTempDir Dir;
    const fs::path File = HistoryFileIn(Dir.Path(), "desk");
    constexpr int Minutes = 150;
    const auto Writer = [&](int64_t Chars) {
        THistoryStore Store(File);
        for (int i = 0; i < Minutes; ++i) {
            const TMinuteRecord M = Row(Utc(2026, 3, 2, 9) + 60 * i, Cet, Chars, 1, 60, 6, 1);
            // A busy file is a failure to retry, never a lost minute.
            while (!Store.Write({M}, Utc(2026, 3, 2, 12))) std::this_thread::yield();
        }
    };
    std::thread First(Writer, 1);
    std::thread Second(Writer, 2);
    First.join();
    Second.join();
    const std::vector<TMinuteRecord> Rows = MinuteRows(File.string());
    ASSERT_EQ(Rows.size(), size_t{Minutes});
    for (const TMinuteRecord& M : Rows) EXPECT_EQ(M.Chars, 3);
    EXPECT_EQ(DayRows(File.string()).at(0).Chars, 3 * Minutes);
    EXPECT_EQ(IntegrityCheck(File.string()), "ok");
}

TEST(Store, TheFileHoldsIntegersOnlyInStrictTables) {
    TTempDir Dir;
    TRecordedFile File(Dir.Path());
    Type(File.Recorder, Utc(2026, 3, 2, 9) * 1000, 3);
    File.Recorder.Flush();
    File.Store.Close();

    TDatabase Db(FileUri(File.Path(), "mode=ro"), SQLITE_OPEN_READONLY);
    TStatement Tables(Db,
                      "SELECT name, strict FROM pragma_table_list WHERE schema = 'main' AND "
                      "type = 'table' AND name NOT LIKE 'sqlite_%' ORDER BY name");
    std::vector<std::string> Names;
    while (Tables.Step()) {
        Names.push_back(Tables.Text(0));
        EXPECT_EQ(Tables.Int(1), 1) << Tables.Text(0) << " is not STRICT";
    }
    EXPECT_EQ(Names, (std::vector<std::string>{"day", "hour", "minute"}));
    TStatement Columns(Db,
                       "SELECT t.name, c.name, c.type FROM pragma_table_list t, "
                       "pragma_table_info(t.name) c WHERE t.schema = 'main' AND t.type = 'table' "
                       "AND t.name NOT LIKE 'sqlite_%'");
    int Count = 0;
    while (Columns.Step()) {
        ++Count;
        EXPECT_EQ(Columns.Text(2), "INTEGER") << Columns.Text(0) << "." << Columns.Text(1);
    }
    EXPECT_EQ(Count, 25);
    EXPECT_EQ(Db.QueryInt("PRAGMA user_version"), SchemaVersion);
    EXPECT_EQ(Db.QueryText("PRAGMA journal_mode"), "wal");
    // STRICT refuses text where an integer belongs.
    TDatabase Writable(FileUri(File.Path()), SQLITE_OPEN_READWRITE);
    EXPECT_THROW(Writable.Exec("INSERT INTO minute VALUES (60, 0, 0, 1, 'abc', 0, 0, 0, 0, 0)"),
                 ESqliteError);
}

// Two machines' files in one folder, as a synced folder holds them.
void WriteTwoMachines(const fs::path& Folder) {
    THistoryStore Desk(HistoryFileIn(Folder, "desk"));
    THistoryStore Laptop(HistoryFileIn(Folder, "laptop"));
    const int64_t Now = Utc(2026, 3, 4);
    const int64_t Monday = Utc(2026, 3, 2, 8);  // 09:00 in Berlin
    ASSERT_TRUE(Desk.Write({Row(Monday, Cet, 100, 40, 300, 180, 100, 9),
                            Row(Monday + 60, Cet, 50, 20, 240, 200, 150, 3),
                            Row(Utc(2026, 3, 3, 16), Cet, 10, 5, 120, 60, 10)},
                           Now));
    // The laptop in New York typed in the same UTC minute, and on a day of its own.
    ASSERT_TRUE(Laptop.Write({Row(Monday + 60, -300, 70, 30, 420, 190, 90, 4),
                              Row(Utc(2026, 3, 2, 3, 30), -300, 20, 10, 60, 12, 20, 2)},
                             Now));
}

TEST(Reader, MachinesCombineCountsAddAndPeaksTakeTheHighest) {
    TTempDir Dir;
    WriteTwoMachines(Dir.Path());
    WriteFile(Dir / "history-broken.sqlite", "this is not a database, and has no history in it");
    WriteFile(Dir / "history-desk.sqlite.corrupt-2026-01-01", "kept aside, never read");

    const THistoryReader Reader = THistoryReader::Open(Dir.Path());
    EXPECT_EQ(Reader.Machines(), (std::vector<std::string>{"desk", "laptop"}));
    ASSERT_EQ(Reader.Problems().size(), 1u);
    EXPECT_NE(Reader.Problems()[0].find("history-broken.sqlite"), std::string::npos);

    const int32_t Sunday = DaysFromCivil(2026, 3, 1), Monday = Sunday + 1, Tuesday = Sunday + 2;
    int32_t First = 0, Last = 0;
    ASSERT_TRUE(Reader.Span(First, Last));
    EXPECT_EQ(First, Sunday);  // 22:30 in New York
    EXPECT_EQ(Last, Tuesday);

    const std::vector<TDayRecord> Days = Reader.Days(Sunday, Tuesday);
    ASSERT_EQ(Days.size(), 3u);
    const int64_t Nine = Utc(2026, 3, 2, 8);
    EXPECT_EQ(Days[1],
              (TDayRecord{Monday, 220, 90, 420, Nine + 60, 200, Nine + 60, 150, Nine + 60, 16,
                          // Each peak with the offset of its own machine's minute.
                          -300, Cet, Cet}));
    EXPECT_EQ(Reader.Days(Tuesday, Tuesday).size(), 1u);

    const std::vector<TMinuteRecord> Minutes = Reader.Minutes(Monday);
    ASSERT_EQ(Minutes.size(), 2u);
    EXPECT_EQ(Minutes[1].Chars, 120);
    EXPECT_EQ(Minutes[1].Peak01, 420);

    const TWeekByHour Week = Reader.WeekByHour(Sunday, Tuesday);
    EXPECT_EQ(Week[1][9].Chars, 150);  // Monday 09:00 Berlin
    EXPECT_EQ(Week[1][3].Chars, 70);   // Monday 03:01 New York
    EXPECT_EQ(Week[0][22].Chars, 20);  // Sunday 22:30 New York
    EXPECT_EQ(Week[2][17].ActiveSeconds, 5);

    const TPersonalBests Bests = Reader.Bests();
    EXPECT_EQ(Bests.Peak01.Rate, 420);
    EXPECT_EQ(Bests.Peak01.At, Nine + 60);
    EXPECT_EQ(Bests.Peak01.Day, Monday);
    EXPECT_EQ(Bests.Peak60.Rate, 150);
    EXPECT_EQ(Bests.BusiestDay, Monday);
    EXPECT_EQ(Bests.BusiestDayChars, 220);
}

TEST(Reader, AMissingFolderIsAnEmptyHistory) {
    TTempDir Dir;
    const THistoryReader Reader = THistoryReader::Open(fs::path(Dir.Path()) / "none");
    int32_t First = 0, Last = 0;
    EXPECT_FALSE(Reader.Span(First, Last));
    EXPECT_TRUE(Reader.Machines().empty());
    EXPECT_EQ(Reader.Bests().Peak01.Rate, 0);
}

TEST(Csv, DaysAndMinutesAreWrittenAsTheHandWrittenFiles) {
    TTempDir Dir;
    WriteTwoMachines(Dir.Path());
    const THistoryReader Reader = THistoryReader::Open(Dir.Path());
    for (const auto& [Kind, Expected] : {std::pair{TCsvKind::Days, "expected-days.csv"},
                                         std::pair{TCsvKind::Minutes, "expected-minutes.csv"}}) {
        SCOPED_TRACE(Expected);
        std::ostringstream Out;
        WriteHistoryCsv(Reader, Kind, Out);
        EXPECT_EQ(Out.str(), ReadFile(std::string(HISTORY_TEST_DATA) + "/" + Expected));
    }
    std::string Problem;
    EXPECT_EQ(ExportHistory(Dir.Path(), Dir / "out.csv", TCsvKind::Days, Problem), 0);
    EXPECT_EQ(ReadFile(Dir / "out.csv"),
              ReadFile(std::string(HISTORY_TEST_DATA) + "/expected-days.csv"));
    EXPECT_EQ(ExportHistory(Dir.Path(), fs::path(Dir.Path()) / "no" / "such" / "x.csv",
                            TCsvKind::Days, Problem),
              1);
}

TEST(Faults, ACorruptFileIsMovedAsideWithTheDateAndAFreshOneStartedTellingOnce) {
    TTempDir Dir;
    const fs::path File = HistoryFileIn(Dir.Path(), "desk");
    // A real file with a torn page in the middle of its minutes.
    {
        THistoryStore Store(File);
        std::vector<TMinuteRecord> Many;
        for (int i = 0; i < 2000; ++i)
            Many.push_back(Row(Utc(2026, 2, 1) + 60 * i, 0, 5, 2, 6, 6, 5));
        ASSERT_TRUE(Store.Write(Many, Utc(2026, 2, 2)));
        Store.Close();
    }
    {
        std::fstream Bytes(File, std::ios::in | std::ios::out | std::ios::binary);
        Bytes.seekp(4096 * 3);  // the page header of a b-tree page
        Bytes << std::string(200, '\x5a');
    }
    for (const std::string Damage : {"torn page", "not a database"}) {
        SCOPED_TRACE(Damage);
        if (Damage == "not a database") WriteFile(File.string(), std::string(5000, 'x'));
        THistoryStore Store(File);
        EXPECT_TRUE(Store.Open(Utc(2026, 3, 2, 12)));
        EXPECT_NE(Store.TakeNotice().find("beschädigt"), std::string::npos);
        EXPECT_EQ(Store.TakeNotice(), "");
        EXPECT_TRUE(
            Store.Write({Row(Utc(2026, 3, 2, 11), 0, 1, 1, 60, 6, 1)}, Utc(2026, 3, 2, 12)));
        Store.Close();
        EXPECT_EQ(MinuteRows(File.string()).size(), 1u);
        // The fresh file opens without a word.
        THistoryStore Again(File);
        EXPECT_TRUE(Again.Open(Utc(2026, 3, 2, 12)));
        EXPECT_EQ(Again.TakeNotice(), "");
    }
    EXPECT_TRUE(fs::exists(File.string() + ".corrupt-2026-03-02"));
    EXPECT_TRUE(fs::exists(File.string() + ".corrupt-2026-03-02-2"));
}

TEST(Faults, AFileFromANewerClackwiseIsLeftUntouchedAndRecordingPauses) {
    TTempDir Dir;
    const fs::path File = HistoryFileIn(Dir.Path(), "desk");
    {
        TDatabase Db(FileUri(File.string()), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
        Db.Exec(
            "CREATE TABLE minute (start INTEGER PRIMARY KEY, more_to_come BLOB);"
            "PRAGMA user_version = " +
            std::to_string(SchemaVersion + 1));
    }
    const std::string Before = ReadFile(File.string());
    THistoryStore Store(File);
    EXPECT_FALSE(Store.Open(Utc(2026, 3, 2)));
    EXPECT_TRUE(Store.Paused());
    EXPECT_NE(Store.TakeNotice().find("neueren Clackwise"), std::string::npos);
    EXPECT_FALSE(Store.Write({Row(Utc(2026, 3, 2, 11), 0, 1, 1, 60, 6, 1)}, Utc(2026, 3, 2)));
    EXPECT_EQ(Store.TakeNotice(), "");
    Store.Close();
    EXPECT_EQ(ReadFile(File.string()), Before);
    EXPECT_FALSE(fs::exists(File.string() + "-wal"));
    // Recording chosen for it stays paused, and says so whenever it is asked for.
    WriteFile(Dir / "recording-desk.ini", "[History]\nRecord=1\n");
    THistoryRecording History(Dir.Path(), "desk", FixedOffset(Cet));
    History.Start(Utc(2026, 3, 2) * 1000);
    EXPECT_TRUE(History.Chosen());
    EXPECT_FALSE(History.Recording());
    EXPECT_NE(History.TakeNotice(), "");
    History.SetRecording(true, Utc(2026, 3, 2) * 1000);
    EXPECT_NE(History.TakeNotice(), "");
    History.Keystroke(Utc(2026, 3, 2) * 1000);
    History.Stop();
    EXPECT_EQ(ReadFile(File.string()), Before);
    // Readers leave it out too, and say why.
    const THistoryReader Reader = THistoryReader::Open(Dir.Path());
    EXPECT_TRUE(Reader.Machines().empty());
    ASSERT_EQ(Reader.Problems().size(), 1u);
    EXPECT_NE(Reader.Problems()[0].find("newer"), std::string::npos);
}

TEST(Faults, AFullOrReadOnlyDiskGivesOneNoticeAndTheQueuedMinutesFollowOnceItCan) {
    for (const int Code : {SQLITE_FULL, SQLITE_READONLY, SQLITE_IOERR_WRITE}) {
        SCOPED_TRACE(Code);
        TTempDir Dir;
        TFaultVfs Vfs;
        TRecordedFile File(Dir.Path());
        const int64_t T = Utc(2026, 3, 2, 10) * 1000;
        Type(File.Recorder, T, 10);
        File.Recorder.Sample(T + 60000, 0, 0, 0);  // the first minute is written
        ASSERT_EQ(File.Recorder.Queued(), 0u);

        Vfs.FailWritesWith(Code);
        int Notices = 0;
        for (int Minute = 1; Minute <= 5; ++Minute) {
            Type(File.Recorder, T + Minute * 60000, 10);
            File.Recorder.Sample(T + Minute * 60000 + 59000, 0, 0, 0);
            if (!File.Store.TakeNotice().empty()) ++Notices;
        }
        Type(File.Recorder, T + 6 * 60000, 10);  // ends minute 5
        if (!File.Store.TakeNotice().empty()) ++Notices;
        EXPECT_EQ(Notices, 1);
        EXPECT_EQ(File.Recorder.Queued(), 5u);

        Vfs.FailWritesWith(0);
        File.Recorder.Flush();
        EXPECT_EQ(File.Recorder.Queued(), 0u);
        EXPECT_EQ(File.Store.TakeNotice(), "");
        File.Store.Close();
        EXPECT_EQ(MinuteRows(File.Path()).size(), 7u);
        EXPECT_EQ(DayRows(File.Path()).at(0).Chars, 70);
        EXPECT_EQ(IntegrityCheck(File.Path()), "ok");
    }
}

TEST(Faults, AFolderThatCannotBeMadeGivesOneNoticeAndNoCrash) {
    TTempDir Dir;
    WriteFile(Dir / "plain-file", "");
    THistoryStore Store(HistoryFileIn(fs::path(Dir.Path()) / "plain-file" / "clackwise", "desk"));
    EXPECT_FALSE(Store.Write({Row(Utc(2026, 3, 2, 11), 0, 1, 1, 60, 6, 1)}, Utc(2026, 3, 2)));
    EXPECT_NE(Store.TakeNotice(), "");
    EXPECT_FALSE(Store.Write({Row(Utc(2026, 3, 2, 11), 0, 1, 1, 60, 6, 1)}, Utc(2026, 3, 2)));
    EXPECT_EQ(Store.TakeNotice(), "");
}

TEST(Store, ADailyBackupKeepsTheNewestFewCopies) {
    TTempDir Dir;
    THistoryStore Store(HistoryFileIn(Dir.Path(), "desk"));
    THistoryStore Other(HistoryFileIn(Dir.Path(), "desk-2"));
    ASSERT_TRUE(Other.Write({Row(Utc(2026, 3, 1), 0, 1, 1, 60, 6, 1)}, Utc(2026, 3, 1)));
    ASSERT_TRUE(Other.BackupIfDue(Utc(2026, 3, 1)));
    for (int Day = 1; Day <= 5; ++Day) {
        const int64_t Now = Utc(2026, 3, Day, 10);
        ASSERT_TRUE(Store.Write({Row(Now, 0, Day, 1, 60, 6, 1)}, Now));
        EXPECT_TRUE(Store.BackupIfDue(Now));
        EXPECT_FALSE(Store.BackupIfDue(Now + 3600));  // once a day
    }
    std::vector<std::string> Copies;
    for (const auto& Entry : fs::directory_iterator(fs::path(Dir.Path()) / "backups"))
        Copies.push_back(Entry.path().filename().string());
    std::sort(Copies.begin(), Copies.end());
    const auto Backup = [](const THistoryStore& Of, int32_t Day) {
        return BackupFileOf(Of.File(), DaysFromCivil(2026, 3, Day)).filename().string();
    };
    EXPECT_EQ(Copies, (std::vector<std::string>{Backup(Other, 1), Backup(Store, 3),
                                                Backup(Store, 4), Backup(Store, 5)}));
    const std::string Newest = (fs::path(Dir.Path()) / "backups" / Copies.back()).string();
    EXPECT_EQ(IntegrityCheck(Newest), "ok");
    EXPECT_EQ(MinuteRows(Newest).size(), 5u);
    // Deleting this machine's history takes its backups, not the other's.
    EXPECT_TRUE(Store.Delete());
    EXPECT_FALSE(fs::exists(Store.File()));
    EXPECT_EQ(std::distance(fs::directory_iterator(fs::path(Dir.Path()) / "backups"),
                            fs::directory_iterator()),
              1);
    EXPECT_TRUE(fs::exists(Other.File()));
}

TEST(Store, FoldingOldMinutesIntoHoursKeepsEveryDaysSums) {
    TTempDir Dir;
    THistoryStore Store(HistoryFileIn(Dir.Path(), "desk"));
    std::vector<TMinuteRecord> Minutes;
    for (int Day = 1; Day <= 3; ++Day)
        for (int M = 0; M < 150; ++M)  // 08:00 .. 10:29 UTC
            Minutes.push_back(Row(Utc(2026, 3, Day, 8, 0) + 60 * M, Cet, M % 7 + 1, 50,
                                  60 * (M % 11), 6 * (M % 13), M % 17));
    ASSERT_TRUE(Store.Write(Minutes, Utc(2026, 3, 4)));
    const std::vector<TDayRecord> Before = DayRows(Store.File().string());
    EXPECT_EQ(Store.FoldMinutesBefore(Utc(2026, 3, 3)), 2 * (150 - 3));
    EXPECT_EQ(DayRows(Store.File().string()), Before);
    const std::vector<TMinuteRecord> Rows = MinuteRows(Store.File().string());
    ASSERT_EQ(Rows.size(), 3u + 3u + 150u);
    EXPECT_EQ(Rows[0].Span, 60);
    EXPECT_EQ(Rows[0].ActiveSeconds, 3000);
    EXPECT_EQ(Rows[2].Start, Utc(2026, 3, 1, 10));
    EXPECT_EQ(Rows[6].Span, 1);
    const THistoryReader Reader = THistoryReader::Open(Dir.Path());
    EXPECT_EQ(Reader.WeekByHour(0, 30000)[0][9].Chars, 60 / 7 * 28 + 1 + 2 + 3 + 4);
}

TEST(Store, HourRowsAreTheSumsOfTheirMinutesAfterEveryChange) {
    TTempDir Dir;
    THistoryStore Store(HistoryFileIn(Dir.Path(), "desk"));
    const auto Minutes = [](int64_t From, int32_t Offset, int Count) {
        std::vector<TMinuteRecord> Rows;
        for (int M = 0; M < Count; ++M)
            Rows.push_back(Row(From + 60 * M, Offset, M % 5 + 1, 40, 60 * (M % 7), 6, 1));
        return Rows;
    };
    struct TStep {
        const char* What;
        std::function<void()> Do;
    };
    const TStep Steps[] = {
        {"a morning's minutes, across a full hour",
         [&] {
             ASSERT_TRUE(Store.Write(Minutes(Utc(2026, 3, 2, 7, 40), Cet, 90), Utc(2026, 3, 3)));
         }},
        {"the same minutes again, as from a second writer",
         [&] {
             ASSERT_TRUE(Store.Write(Minutes(Utc(2026, 3, 2, 8, 10), Cet, 30), Utc(2026, 3, 3)));
         }},
        {"the 25-hour day: 02:00 to 03:00 twice",
         [&] {
             ASSERT_TRUE(Store.Write(Minutes(Utc(2026, 10, 25, 0, 0), 120, 60), Utc(2026, 11, 1)));
             ASSERT_TRUE(Store.Write(Minutes(Utc(2026, 10, 25, 1, 0), 60, 60), Utc(2026, 11, 1)));
         }},
        {"the 23-hour day: 01:59 and then 03:00",
         [&] {
             ASSERT_TRUE(Store.Write(Minutes(Utc(2026, 3, 29, 0, 50), 60, 10), Utc(2026, 4, 1)));
             ASSERT_TRUE(Store.Write(Minutes(Utc(2026, 3, 29, 1, 0), 120, 10), Utc(2026, 4, 1)));
         }},
        {"folding the older minutes into hours",
         [&] { ASSERT_GT(Store.FoldMinutesBefore(Utc(2026, 10, 1)), 0); }},
        {"a minute written into a folded hour",
         [&] {
             ASSERT_TRUE(Store.Write(Minutes(Utc(2026, 3, 2, 8, 0), Cet, 1), Utc(2026, 11, 1)));
         }},
    };
    for (const TStep& Step : Steps) {
        SCOPED_TRACE(Step.What);
        Step.Do();
        EXPECT_EQ(HoursThatDisagreeWithTheirMinutes(Store.File().string()), "");
    }
    // Both passes of 02:00 are hour 2 of the one local day.
    const int32_t FallBack = DaysFromCivil(2026, 10, 25);
    EXPECT_EQ(Query(Store.File().string(),
                    "SELECT chars FROM hour WHERE hour = 2 AND day = " + std::to_string(FallBack)),
              std::to_string(2 * (12 * 15)));
}

// A file as the previous version wrote it: its schema, a morning, a folded
// hour and the day the clocks went back (02:30 typed twice).
void WritePreviousVersion(const fs::path& File) {
    TDatabase Db(FileUri(File.string()), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    Db.Exec(PreviousSchemaSql);
    const int32_t Monday = DaysFromCivil(2026, 3, 2), FallBack = DaysFromCivil(2026, 10, 25);
    const auto Minute = [&](int64_t Start, int32_t Day, int32_t Offset, int32_t Span,
                            int64_t Chars) {
        TStatement Insert(Db, "INSERT INTO minute VALUES (?1, ?2, ?3, ?4, ?5, 30, 120, 60, 30)");
        Insert.Bind(1, Start).Bind(2, Day).Bind(3, Offset).Bind(4, Span).Bind(5, Chars).Run();
    };
    for (int M = 0; M < 90; ++M) Minute(Utc(2026, 3, 2, 7, 40) + 60 * M, Monday, Cet, 1, M + 1);
    Minute(Utc(2026, 3, 2, 14), Monday, Cet, 60, 5000);
    Minute(Utc(2026, 10, 25, 0, 30), FallBack, 120, 1, 7);
    Minute(Utc(2026, 10, 25, 1, 30), FallBack, 60, 1, 11);
    Db.Exec(
        "INSERT INTO day SELECT day, sum(chars), sum(active_seconds), max(peak01), min(start), "
        "max(peak10), min(start), max(peak60), min(start) FROM minute GROUP BY day");
}

TEST(Store, AFileOfThePreviousVersionIsMigratedOnceInPlaceAndReadTheSameBeforeAndAfter) {
    TTempDir Dir;
    const fs::path File = HistoryFileIn(Dir.Path(), "desk");
    WritePreviousVersion(File);
    // Another machine's file of this version beside it: the two combine.
    THistoryStore Laptop(HistoryFileIn(Dir.Path(), "laptop"));
    ASSERT_TRUE(
        Laptop.Write({Row(Utc(2026, 3, 2, 7, 50), Cet, 1000, 60, 60, 6, 1)}, Utc(2026, 11, 1)));
    const std::vector<TMinuteRecord> Minutes = MinuteRows(File.string());
    const std::vector<TDayRecord> Days = DayRows(File.string());
    const auto Read = [&] {
        const THistoryReader Reader = THistoryReader::Open(Dir.Path());
        EXPECT_TRUE(Reader.Problems().empty()) << Reader.Problems().front();
        return Reader.WeekByHour(FirstHistoryDay, LastHistoryDay);
    };
    // Read as it lies, from its minutes.
    const TWeekByHour Before = Read();
    EXPECT_EQ(Before[1][8].Chars, 20 * 21 / 2 + 1000);  // 08:40 .. 08:59 CET
    EXPECT_EQ(Before[1][9].Chars, (21 + 80) * 60 / 2);  // 09:00 .. 09:59
    EXPECT_EQ(Before[1][15].Chars, 5000);               // the folded hour
    EXPECT_EQ(Before[0][2].Chars, 18);

    THistoryStore Store(File);
    ASSERT_TRUE(Store.Open(Utc(2026, 11, 1))) << Store.TakeNotice();
    EXPECT_EQ(Store.TakeNotice(), "");
    EXPECT_EQ(Query(File.string(), "PRAGMA user_version"), std::to_string(SchemaVersion));
    // What makes a Clackwise of the previous version refuse the file now.
    EXPECT_GT(SchemaVersion, PreviousSchemaVersion);
    EXPECT_EQ(HoursThatDisagreeWithTheirMinutes(File.string()), "");
    EXPECT_EQ(MinuteRows(File.string()), Minutes);
    EXPECT_EQ(DayRows(File.string()), Days);
    for (size_t D = 0; D < 7; ++D)
        for (size_t H = 0; H < 24; ++H) {
            EXPECT_EQ(Read()[D][H].Chars, Before[D][H].Chars) << D << " " << H;
            EXPECT_EQ(Read()[D][H].ActiveSeconds, Before[D][H].ActiveSeconds) << D << " " << H;
        }
    // Once: the next open finds this version and the writes go on.
    Store.Close();
    ASSERT_TRUE(Store.Open(Utc(2026, 11, 1)));
    ASSERT_TRUE(Store.Write({Row(Utc(2026, 3, 2, 8), Cet, 3, 10, 60, 6, 1, 2)}, Utc(2026, 11, 1)));
    EXPECT_EQ(HoursThatDisagreeWithTheirMinutes(File.string()), "");
    EXPECT_EQ(DaysThatDisagreeWithTheirMinutes(File.string()), "");
    // The minutes of before have none; the new one's are in its minute, day and hour.
    EXPECT_EQ(Query(File.string(),
                    "SELECT group_concat(start || ':' || corrections) FROM minute "
                    "WHERE corrections > 0"),
              std::to_string(Utc(2026, 3, 2, 8)) + ":2");
    EXPECT_EQ(Query(File.string(), "SELECT sum(corrections) FROM day"), "2");
    EXPECT_EQ(Query(File.string(), "SELECT sum(corrections) FROM hour"), "2");
}

TEST(Recording, IsOffUntilTurnedOnAndTheChoiceIsKeptPerMachine) {
    TTempDir Dir;
    const int64_t T = Utc(2026, 3, 2, 10) * 1000;
    {
        THistoryRecording History(Dir.Path(), "desk", FixedOffset(Cet));
        History.Start(T);
        EXPECT_FALSE(History.Recording());
        History.Keystroke(T);
        History.Sample(T + 60000, 60, 6, 1);
        History.Stop();
        EXPECT_FALSE(fs::exists(History.File()));

        History.SetRecording(true, T + 61000);
        History.Keystroke(T + 62000);
        History.Stop();  // quit: the minute in progress is written
        EXPECT_EQ(History.TakeNotice(), "");
        EXPECT_EQ(MinuteRows(History.File().string()).size(), 1u);
        EXPECT_TRUE(fs::exists(ChoiceFileIn(Dir.Path(), MachineOf({}, "desk"))));
    }
    THistoryRecording Again(Dir.Path(), "desk", FixedOffset(Cet));
    Again.Start(T + 120000);
    EXPECT_TRUE(Again.Recording());
    THistoryRecording OtherMachine(Dir.Path(), "laptop", FixedOffset(Cet));
    OtherMachine.Start(T + 120000);
    EXPECT_FALSE(OtherMachine.Recording());

    Again.SetRecording(false, T + 130000);
    EXPECT_TRUE(Again.DeleteHistory());
    EXPECT_FALSE(fs::exists(Again.File()));
}

TEST(Recording, OneClackwiseOfAMachineRecordsAtATimeAndTheOtherTakesOverWhenItEnds) {
    TTempDir Dir;
    WriteFile(Dir / "recording-desk.ini", "[History]\nRecord=1\n");
    THistoryRecording First(Dir.Path(), "desk", FixedOffset(Cet));
    THistoryRecording Second(Dir.Path(), "desk", FixedOffset(Cet));
    const int64_t T = Utc(2026, 3, 2, 10) * 1000;
    First.Start(T);
    Second.Start(T);
    // Both count the same keys of the one desktop.
    const auto TypeIntoBoth = [&](int64_t At, int Count) {
        for (int i = 0; i < Count; ++i) {
            First.Keystroke(At + i * 100);
            Second.Keystroke(At + i * 100);
        }
        First.Sample(At + 60000, 0, 0, 0);
        Second.Sample(At + 60000, 0, 0, 0);
    };
    TypeIntoBoth(T, 7);
    EXPECT_EQ(First.TakeNotice(), "");
    EXPECT_NE(Second.TakeNotice().find("anderes Clackwise"), std::string::npos);
    TypeIntoBoth(T + 60000, 5);
    EXPECT_EQ(Second.TakeNotice(), "");  // once
    EXPECT_EQ(Query(First.File().string(), "SELECT sum(chars) FROM minute"), "12");

    First.Stop();
    TypeIntoBoth(T + 120000, 3);
    Second.Stop();
    EXPECT_EQ(Query(First.File().string(), "SELECT sum(chars) FROM minute"), "15");
    EXPECT_EQ(Query(First.File().string(), "SELECT count(*) FROM minute"), "3");
}

TEST(Recording, TwoClackwiseOfOneUserStoreWhatWasTypedOnceWhicheverQuitsFirst) {
    // Both count the keys of the one desktop; only the first records, and
    // the second knows so from its start. Typing crosses a minute's end, and
    // the quit falls in the middle of a minute.
    for (const bool FirstQuitsFirst : {true, false}) {
        SCOPED_TRACE(FirstQuitsFirst ? "the first quits first" : "the second quits first");
        TTempDir Dir;
        WriteFile(ChoiceFileIn(Dir.Path(), MachineOf({}, "desk")).string(),
                  "[History]\nRecord=1\n");
        THistoryRecording First(Dir.Path(), "desk", FixedOffset(Cet));
        THistoryRecording Second(Dir.Path(), "desk", FixedOffset(Cet));
        const int64_t T = Utc(2026, 3, 2, 10) * 1000;
        First.Start(T);
        Second.Start(T);
        EXPECT_FALSE(First.OnlyCounting());
        EXPECT_TRUE(Second.OnlyCounting());
        EXPECT_EQ(First.TakeNotice(), "");
        EXPECT_NE(Second.TakeNotice().find("anderes Clackwise"), std::string::npos);
        int Typed = 0;
        const auto Type = [&](int64_t At, int Count) {
            for (int i = 0; i < Count; ++i, ++Typed) {
                First.Keystroke(At + i * 1000);
                Second.Keystroke(At + i * 1000);
            }
            First.Sample(At + Count * 1000, 60, 6, 1);
            Second.Sample(At + Count * 1000, 60, 6, 1);
        };
        Type(T + 50000, 20);  // 10 keys before the minute's end, 10 after
        Type(T + 75000, 10);
        (FirstQuitsFirst ? First : Second).Stop();
        // The one left goes on to the end of its minute and a bit further.
        THistoryRecording& Left = FirstQuitsFirst ? Second : First;
        Left.Sample(T + 120000, 0, 0, 0);
        Left.Sample(T + 180000, 0, 0, 0);
        Left.Stop();
        EXPECT_EQ(Query(First.File().string(), "SELECT sum(chars) FROM minute"),
                  std::to_string(Typed));
        EXPECT_EQ(DaysThatDisagreeWithTheirMinutes(First.File().string()), "");
    }
    // The notice speaks the user's language.
    ASSERT_TRUE(SetLanguage("en"));
    TTempDir Dir;
    WriteFile(ChoiceFileIn(Dir.Path(), MachineOf({}, "desk")).string(), "[History]\nRecord=1\n");
    THistoryRecording First(Dir.Path(), "desk", FixedOffset(Cet));
    THistoryRecording Second(Dir.Path(), "desk", FixedOffset(Cet));
    First.Start(0);
    Second.Start(0);
    EXPECT_NE(Second.TakeNotice().find("Another Clackwise already records"), std::string::npos);
    SetLanguage("C");
}

}  // namespace
}  // namespace clackwise::test
