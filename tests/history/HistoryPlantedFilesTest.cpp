// What others can put into the history's folder (a synced folder, a shared
// one, a careless copy), and what the history makes of it: one table of
// planted files and their outcome for the reader, then the writer's side:
// links, modes, the machine's name. POSIX: FIFOs, links, owners and modes.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <sstream>

#include "history/HistoryCommand.h"
#include "history/HistoryCsv.h"
#include "history/HistoryFiles.h"
#include "history/HistoryReader.h"
#include "history/HistoryRecording.h"
#include "history/HistoryStore.h"
#include "history/HistoryWorker.h"
#include "history/Sqlite.h"
#include "tests/history/HistoryTestSupport.h"
#include "tests/support/Files.h"
#include "tests/support/OtherUser.h"
#include "tests/support/TempDir.h"

namespace clackwise::test {
namespace {

using namespace history;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

const int64_t Noon = Utc(2026, 3, 2, 12);

// A history of one machine with one typed minute of Chars.
void WriteHistory(const fs::path& File, int64_t Chars) {
    THistoryStore Store(File);
    ASSERT_TRUE(Store.Write({{Utc(2026, 3, 2, 9), 60, 1, Chars, 10, 120, 60, 30}}, Noon))
        << Store.TakeNotice();
}

// A history whose "day" table is a view that never ends.
void PlantEndlessView(const fs::path& File) {
    WriteHistory(File, 5);
    TDatabase Db(FileUri(File.string()), SQLITE_OPEN_READWRITE);
    Db.Exec(
        "DROP TABLE day; CREATE VIEW day (day, chars, active_seconds, peak01, peak01_at, "
        "peak10, peak10_at, peak60, peak60_at) AS WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL "
        "SELECT i + 1 FROM n) SELECT i, 1, 1, 1, 1, 1, 1, 1, 1 FROM n;");
}

int ModeOf(const fs::path& Path) {
    struct stat Info {};
    EXPECT_EQ(lstat(Path.c_str(), &Info), 0) << Path;
    return static_cast<int>(Info.st_mode & 0777);
}

TEST(PlantedFiles, EachIsReadOrRefusedByNameWithoutBlockingOrCountingTwice) {
    struct TCase {
        const char* What;
        const char* Name;  // in the folder, beside this machine's own
        std::function<void(const fs::path&, const fs::path& Own)> Plant;
        const char* Problem;  // in the problem naming it; "" when it counts
        int64_t Chars;        // what the folder adds up to
    };
    const TCase Cases[] = {
        {"a view that never ends where a table belongs", "history-x.sqlite",
         [](const fs::path& File, const fs::path&) { PlantEndlessView(File); },
         "not a Clackwise history", 7},
        {"a FIFO", "history-x.sqlite",
         [](const fs::path& File, const fs::path&) { ASSERT_EQ(mkfifo(File.c_str(), 0600), 0); },
         "not a regular file", 7},
        {"a link to a history", "history-x.sqlite",
         [](const fs::path& File, const fs::path& Own) { fs::create_symlink(Own, File); }, "a link",
         7},
        {"a day far beyond any year typed in", "history-x.sqlite",
         [](const fs::path& File, const fs::path&) {
             WriteHistory(File, 5);
             TDatabase Db(FileUri(File.string()), SQLITE_OPEN_READWRITE);
             Db.Exec("INSERT INTO day VALUES (2147483600, 1, 1, 1, 1, 1, 1, 1, 1, 0)");
             Db.Exec("INSERT INTO minute VALUES (-60, -1, 0, 1, 1, 1, 1, 1, 1, 0)");
         },
         "2 rows outside the years 1970 to 2999", 12},
        {"Syncthing's copy of a conflict",
         "history-desk.sync-conflict-20260302-101010-ABCDEFG.sqlite",
         [](const fs::path& File, const fs::path& Own) { fs::copy_file(Own, File); },
         "sync conflict", 7},
        {"Nextcloud's copy of a conflict",
         "history-desk (conflicted copy 2026-03-02 101010).sqlite",
         [](const fs::path& File, const fs::path& Own) { fs::copy_file(Own, File); },
         "sync conflict", 7},
        {"a name Clackwise never writes", "history-desk(1).sqlite",
         [](const fs::path& File, const fs::path& Own) { fs::copy_file(Own, File); },
         "not a name Clackwise gives", 7},
        {"another user's history", "history-x.sqlite",
         [](const fs::path& File, const fs::path&) {
             WriteHistory(File, 5);
             if (geteuid() == 0) {
                 ASSERT_EQ(chown(File.c_str(), NobodyId, NobodyId), 0);
             }
         },
         "owned by another user", 7},
        {"another machine's history", "history-laptop.0123456789abcdef.sqlite",
         [](const fs::path& File, const fs::path&) { WriteHistory(File, 5); }, "", 12},
        {"a history of the previous version, without hour rows",
         "history-laptop.0123456789abcdef.sqlite",
         [](const fs::path& File, const fs::path&) {
             WriteHistory(File, 5);
             TDatabase Db(FileUri(File.string()), SQLITE_OPEN_READWRITE);
             Db.Exec(
                 "DROP TABLE hour; ALTER TABLE minute DROP COLUMN corrections; "
                 "ALTER TABLE day DROP COLUMN corrections; PRAGMA user_version = 1;");
         },
         "", 12},
        {"a file of this version whose minutes lack the corrections", "history-x.sqlite",
         [](const fs::path& File, const fs::path&) {
             WriteHistory(File, 5);
             TDatabase Db(FileUri(File.string()), SQLITE_OPEN_READWRITE);
             Db.Exec("ALTER TABLE minute DROP COLUMN corrections");
         },
         "not a Clackwise history", 7},
        {"a day with more corrections than characters", "history-x.sqlite",
         [](const fs::path& File, const fs::path&) {
             WriteHistory(File, 5);
             TDatabase Db(FileUri(File.string()), SQLITE_OPEN_READWRITE);
             Db.Exec("UPDATE day SET corrections = chars + 1");
         },
         "1 rows outside the years 1970 to 2999", 7},
        {"a day whose peak needs more than 32 bits", "history-x.sqlite",
         [](const fs::path& File, const fs::path&) {
             WriteHistory(File, 5);
             TDatabase Db(FileUri(File.string()), SQLITE_OPEN_READWRITE);
             Db.Exec("UPDATE day SET peak01 = 1099511627776");
         },
         "1 rows outside the years 1970 to 2999", 7},
        {"a day with a negative count", "history-x.sqlite",
         [](const fs::path& File, const fs::path&) {
             WriteHistory(File, 5);
             TDatabase Db(FileUri(File.string()), SQLITE_OPEN_READWRITE);
             Db.Exec("PRAGMA ignore_check_constraints = ON; UPDATE day SET chars = -500");
         },
         "1 rows outside the years 1970 to 2999", 7},
        {"a view where the hour table belongs", "history-x.sqlite",
         [](const fs::path& File, const fs::path&) {
             WriteHistory(File, 5);
             TDatabase Db(FileUri(File.string()), SQLITE_OPEN_READWRITE);
             Db.Exec(
                 "DROP TABLE hour; CREATE VIEW hour (day, hour, chars, active_seconds) AS "
                 "SELECT 1, 1, 1, 1;");
         },
         "not a Clackwise history", 7},
        {"an hour row with an impossible count", "history-x.sqlite",
         [](const fs::path& File, const fs::path&) {
             WriteHistory(File, 5);
             TDatabase Db(FileUri(File.string()), SQLITE_OPEN_READWRITE);
             Db.Exec("UPDATE hour SET chars = 1000000000000000");
         },
         "1 rows outside the years 1970 to 2999", 12},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.What);
        if (std::string(Case.Problem) == "owned by another user" && geteuid() != 0) continue;
        TTempDir Dir;
        const fs::path Own = HistoryFileIn(Dir.Path(), MachineOf("installation", "desk"));
        WriteHistory(Own, 7);
        const fs::path Planted = fs::path(Dir.Path()) / Case.Name;
        Case.Plant(Planted, Own);

        // However the file is, the reader is done well within the limit.
        auto Days = std::make_shared<std::vector<TDayRecord>>();
        auto Problems = std::make_shared<std::vector<std::string>>();
        ASSERT_EQ(RunWork(
                      [Days, Problems, Folder = Dir.Path()] {
                          const THistoryReader Reader = THistoryReader::Open(Folder);
                          *Days = Reader.Days(FirstHistoryDay, LastHistoryDay);
                          *Problems = Reader.Problems();
                      },
                      10s),
                  TWorkEnd::Done);
        int64_t Chars = 0;
        for (const TDayRecord& Day : *Days) Chars += Day.Chars;
        EXPECT_EQ(Chars, Case.Chars);
        if (Case.Problem[0] == '\0') {
            EXPECT_TRUE(Problems->empty()) << Problems->front();
        } else {
            ASSERT_EQ(Problems->size(), 1u);
            EXPECT_NE(Problems->front().find(Planted.filename().string()), std::string::npos)
                << Problems->front();
            EXPECT_NE(Problems->front().find(Case.Problem), std::string::npos) << Problems->front();
        }
        // The export reads the same, and says the same on its standard error.
        std::string Message;
        EXPECT_EQ(RunHistoryCommand({"--export-history=" + (Dir / "out.csv")}, Dir.Path(),
                                    MachineOf("installation", "desk"), Noon, Message),
                  0);
        if (Case.Problem[0] != '\0') {
            EXPECT_NE(Message.find(Case.Problem), std::string::npos) << Message;
        }
    }
}

TEST(PlantedFiles, ThisMachinesFileIsNeverWrittenThroughALinkNorIntoAFileItDidNotMake) {
    for (const char* Planted : {"link", "fifo", "other"}) {
        SCOPED_TRACE(Planted);
        if (std::string(Planted) == "other" && geteuid() != 0) continue;
        TTempDir Dir;
        const fs::path Victim = Dir / "someone-elses.sqlite";
        WriteHistory(Victim, 3);
        const std::string Before = ReadFile(Victim.string());
        const fs::path Own = HistoryFileIn(Dir.Path(), "desk");
        if (std::string(Planted) == "link") fs::create_symlink(Victim, Own);
        if (std::string(Planted) == "fifo") {
            ASSERT_EQ(mkfifo(Own.c_str(), 0600), 0);
        }
        if (std::string(Planted) == "other") {
            fs::copy_file(Victim, Own);
            ASSERT_EQ(chown(Own.c_str(), NobodyId, NobodyId), 0);
        }
        THistoryRecording History(Dir.Path(), "desk", FixedOffset(60));
        History.SetRecording(true, Noon * 1000);
        EXPECT_NE(History.TakeNotice().find("keine Datei, die Clackwise angelegt hat"),
                  std::string::npos);
        History.Keystroke(Noon * 1000 + 500);
        History.Sample(Noon * 1000 + 60000, 60, 6, 1);  // the minute ends: not written
        History.Stop();
        EXPECT_EQ(ReadFile(Victim.string()), Before);
        EXPECT_FALSE(fs::exists(Victim.string() + "-wal"));
    }
}

TEST(PlantedFiles, TheFolderAndEveryFileArePrivateWhateverTheUmaskAndWiderModesAreNarrowed) {
    TTempDir Dir;
    const fs::path Folder = Dir / "clackwise";
    const mode_t Old = umask(022);
    {
        THistoryRecording History(Folder, "desk", FixedOffset(60));
        History.SetRecording(true, Noon * 1000);
        History.Keystroke(Noon * 1000 + 500);
        History.Sample(Noon * 1000 + 60000, 60, 6, 1);  // written, with the day's backup
        EXPECT_EQ(ModeOf(Folder), 0700);
        for (const fs::path& File :
             {History.File(), fs::path(History.File().string() + "-wal"),
              fs::path(History.File().string() + "-shm"), History.LeaseFile(), History.ChoiceFile(),
              BackupFileOf(History.File(), LocalDay(Noon, 0))})
            EXPECT_EQ(ModeOf(File), 0600) << File;
        EXPECT_EQ(ModeOf(BackupFolderOf(History.File())), 0700);
        History.Stop();
        // A copy put back with the usual modes is narrowed at the next start,
        // its minutes kept.
        ASSERT_EQ(chmod(Folder.c_str(), 0755), 0);
        ASSERT_EQ(chmod(History.File().c_str(), 0644), 0);
    }
    THistoryRecording Again(Folder, "desk", FixedOffset(60));
    Again.Start(Noon * 1000 + 120000);
    EXPECT_EQ(ModeOf(Folder), 0700);
    EXPECT_EQ(ModeOf(Again.File()), 0600);
    EXPECT_EQ(MinuteRows(Again.File().string()).size(), 1u);
    Again.Stop();
    umask(Old);
}

TEST(PlantedFiles, TwoComputersOfOneHostNameHaveFilesOfTheirOwnAndTheOldFileIsAdoptedOnce) {
    // Told apart by the installation, never by the host name; never its id written.
    const TMachine A = MachineOf("4c3b2a1900000000000000000000000a", "debian");
    const TMachine B = MachineOf("4c3b2a1900000000000000000000000b", "debian");
    EXPECT_NE(HistoryFileIn("/d", A), HistoryFileIn("/d", B));
    EXPECT_EQ(HistoryFileIn("/d", A).filename().string().find("4c3b2a19"), std::string::npos);
    EXPECT_EQ(A.Label, "debian");
    const TMachine Buero = MachineOf("1", "Büro"), Baero = MachineOf("2", "Bäro");
    EXPECT_EQ(Buero.Label, "Büro");
    EXPECT_NE(Buero.Label, Baero.Label);
    EXPECT_EQ(MachineOf("", "my.host_name").Label, "my-host-name");
    for (const TMachine& M : {A, Buero, MachineOf("", "")})
        EXPECT_EQ(ClassifyFileName(HistoryFileIn("/d", M).filename().string()).Machine.Id, M.Id);

    // The previous version's file of this host becomes this machine's, once.
    TTempDir Dir;
    const fs::path Legacy = fs::path(Dir.Path()) / "history-debian.sqlite";
    WriteHistory(Legacy, 9);
    WriteFile(Dir / "recording-debian.ini", "[History]\nRecord=1\n");
    THistoryRecording History(Dir.Path(), A, FixedOffset(60));
    History.Start(Noon * 1000);
    EXPECT_TRUE(History.Recording());
    EXPECT_FALSE(fs::exists(Legacy));
    EXPECT_TRUE(fs::exists(History.ChoiceFile()));
    EXPECT_EQ(MinuteRows(History.File().string()).size(), 1u);
    History.Stop();
    const THistoryReader Reader = THistoryReader::Open(Dir.Path());
    EXPECT_EQ(Reader.Machines(), std::vector<std::string>{"debian"});
}

TEST(PlantedFiles, AnExportStoppedOrFailingLeavesTheOldFileAndSaysWhy) {
    TTempDir Dir;
    WriteHistory(HistoryFileIn(Dir.Path(), "desk"), 7);
    const std::string Target = Dir / "out.csv";
    WriteFile(Target, "the old export\r\n");
    const std::atomic<bool> Stop{true};
    std::string Problem;
    EXPECT_EQ(ExportHistory(Dir.Path(), Target, TCsvKind::Minutes, Problem, &Stop), 1);
    EXPECT_NE(Problem.find("stopped"), std::string::npos);
    EXPECT_EQ(ReadFile(Target), "the old export\r\n");
    for (const auto& Entry : fs::directory_iterator(Dir.Path()))
        EXPECT_EQ(Entry.path().filename().string().find(".partial"), std::string::npos);

    std::string Message;
    const TMachine Desk = MachineOf({}, "desk");
    EXPECT_EQ(RunHistoryCommand({"--export-history=" + (Dir / "no/such/out.csv")}, Dir.Path(), Desk,
                                Noon, Message),
              1);
    EXPECT_NE(Message.find("--export-history: cannot write"), std::string::npos) << Message;
    EXPECT_NE(Message.find("No such file or directory"), std::string::npos) << Message;
    for (const char* Arg : {"--fold-history=", "--fold-history=x", "--export-history="}) {
        const std::string Option = std::string(Arg).substr(0, std::string(Arg).find('='));
        EXPECT_EQ(RunHistoryCommand({Arg}, Dir.Path(), Desk, Noon, Message), 2) << Arg;
        EXPECT_EQ(Message.rfind(Option, 0), 0u) << Message;
    }
}

TEST(PlantedFiles, AFileThatFailsInTheMiddleOfAReadIsNamedAndLeftOut) {
    TTempDir Dir;
    WriteHistory(HistoryFileIn(Dir.Path(), "desk"), 7);
    std::atomic<bool> Stop{false};
    TReadOptions Options;
    Options.Stop = &Stop;
    const THistoryReader Reader = THistoryReader::Open(Dir.Path(), Options);
    EXPECT_EQ(Reader.Days(FirstHistoryDay, LastHistoryDay).size(), 1u);
    Stop = true;
    EXPECT_TRUE(Reader.Days(FirstHistoryDay, LastHistoryDay).empty());
    ASSERT_EQ(Reader.Problems().size(), 1u);
    EXPECT_NE(Reader.Problems()[0].find("history-desk."), std::string::npos);
    EXPECT_NE(Reader.Problems()[0].find("stopped"), std::string::npos);
    EXPECT_TRUE(Reader.Machines().empty());
    // A statement past its budget is stopped the same way.
    TDatabase Db(":memory:", TAccess::Create);
    Db.Defend(true, 1'000'000);
    EXPECT_THROW(Db.QueryInt("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n) "
                             "SELECT count(*) FROM n"),
                 ESqliteError);
}

}  // namespace
}  // namespace clackwise::test
