// The history file seen from outside its writer: a writer killed with
// SIGKILL at random moments, a real file system that fills up, and two
// writer processes at once.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <map>
#include <random>
#include <sstream>
#include <thread>

#include "history/HistoryStore.h"
#include "tests/history/HistoryTestSupport.h"
#include "tests/support/Child.h"
#include "tests/support/Files.h"
#include "tests/support/TempDir.h"

namespace clackwise::test {
namespace {

using namespace std::chrono_literals;

const std::string Probe = std::string(HISTORY_BIN_DIR) + "/clackwise_history_writer_probe";
const std::string Program = std::string(HISTORY_BIN_DIR) + "/clackwise";

// "written <start> <chars>" lines: what the writer says it committed.
std::map<int64_t, int64_t> Committed(const std::string& Output) {
    std::map<int64_t, int64_t> Minutes;
    std::istringstream Lines(Output);
    std::string Word;
    int64_t Start = 0, Chars = 0;
    while (Lines >> Word >> Start >> Chars)
        if (Word == "written") Minutes[Start] = Chars;
    return Minutes;
}

TEST(Kill, AWriterKilledAnywhereLeavesAWholeFileLosingAtMostTheMinuteInProgress) {
    TTempDir Dir;
    const std::string File = history::HistoryFileIn(Dir.Path(), "probe").string();
    std::mt19937 Random(20261222);
    std::uniform_int_distribution<int> Delay(0, 40000);
    int64_t Kept = 0;
    for (int Round = 0; Round < 200; ++Round) {
        SCOPED_TRACE(Round);
        const int64_t First = 29000000 + Round * 100000;  // minutes, a range per round
        TChild Writer({Probe, Dir.Path(), std::to_string(First), "0"},
                      TChildOptions{.CaptureStdout = true});
        ASSERT_TRUE(Writer.Started());
        // The moment of the kill is what is tested: anywhere from before the
        // first write to the middle of a later one.
        std::this_thread::sleep_for(std::chrono::microseconds(Delay(Random)));
        Writer.Signal(SIGKILL);
        const std::map<int64_t, int64_t> Said = Committed(Writer.ReadAll(5s));
        Writer.Wait(5s);

        // Killed before its first commit, it may have left no file, or one
        // without its tables yet, which the next writer completes.
        if (!std::filesystem::exists(File) ||
            Query(File, "SELECT count(*) FROM sqlite_schema WHERE name = 'minute'") == "0") {
            EXPECT_TRUE(Said.empty());
            continue;
        }
        ASSERT_EQ(IntegrityCheck(File), "ok");
        ASSERT_EQ(DaysThatDisagreeWithTheirMinutes(File), "");
        // Every minute it reported is there as reported; at most one more
        // (committed just before the kill, never reported) is.
        std::map<int64_t, int64_t> Found;
        for (const auto& M : MinuteRows(File))
            if (M.Start >= First * 60 && M.Start < (First + 100000) * 60) Found[M.Start] = M.Chars;
        for (const auto& [Start, Chars] : Said) EXPECT_EQ(Found[Start], Chars) << Start;
        EXPECT_LE(Found.size(), Said.size() + 1);
        EXPECT_GE(Found.size(), Said.size());
        Kept += static_cast<int64_t>(Found.size());
    }
    RecordProperty("MinutesKept", std::to_string(Kept));
}

TEST(Kill, AMigrationKilledAnywhereLeavesTheOldFileWholeOrTheNewOneWhole) {
    TTempDir Dir;
    // Enough minutes (a year of all-day typing) that the migration takes a
    // while to be killed in.
    const std::string Template = Dir / "version-1.sqlite";
    WritePreviousVersionFile(Template, 250000);
    const std::string Sums = RowSums(Template);
    const auto Fresh = [&](const std::string& Folder) {
        std::filesystem::create_directories(Folder);
        const std::string File = history::HistoryFileIn(Folder, "probe").string();
        std::filesystem::copy_file(Template, File);
        return File;
    };
    // How long one whole migration takes here: the kills fall within it.
    const std::string Timed = Dir / "timed";
    const std::string TimedFile = Fresh(Timed);
    const auto Begin = std::chrono::steady_clock::now();
    TChild Whole({Probe, "--open", Timed}, TChildOptions{.CaptureStdout = true});
    EXPECT_NE(Whole.ReadAll(60s).find("opened"), std::string::npos);
    ASSERT_EQ(Whole.Wait(30s), 0);
    const auto Span = std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::steady_clock::now() - Begin);
    EXPECT_EQ(Query(TimedFile, "PRAGMA user_version"), "2");
    EXPECT_EQ(RowSums(TimedFile), Sums);

    std::mt19937 Random(20270104);
    std::uniform_int_distribution<int64_t> Delay(0, Span.count());
    std::map<std::string, int> Ends;
    for (int Round = 0; Round < 12; ++Round) {
        SCOPED_TRACE(Round);
        const std::string Folder = Dir / ("round-" + std::to_string(Round));
        const std::string File = Fresh(Folder);
        TChild Writer({Probe, "--open", Folder}, TChildOptions{.CaptureStdout = true});
        ASSERT_TRUE(Writer.Started());
        std::this_thread::sleep_for(std::chrono::microseconds(Delay(Random)));
        Writer.Signal(SIGKILL);
        Writer.Wait(5s);

        // No state between the two: version 1 with its tables as they were,
        // or version 2 with every column and hour row.
        ASSERT_EQ(IntegrityCheck(File), "ok");
        const std::string Version = Query(File, "PRAGMA user_version");
        const std::string Tables =
            Query(File,
                  "SELECT group_concat(t, ' ') FROM (SELECT m.name || ':' || count(*) AS t "
                  "FROM sqlite_schema m JOIN pragma_table_info(m.name) WHERE m.type = 'table' "
                  "GROUP BY m.name ORDER BY m.name)");
        if (Version == "1") {
            EXPECT_EQ(Tables, "day:9 minute:9");
        } else {
            EXPECT_EQ(Version, "2");
            EXPECT_EQ(Tables, "day:10 hour:5 minute:10");
            EXPECT_EQ(HoursThatDisagreeWithTheirMinutes(File), "");
        }
        EXPECT_EQ(RowSums(File), Sums);
        ++Ends[Version];
        // Either way the next writer opens it and, if need be, migrates it.
        history::THistoryStore Store(history::HistoryFileIn(Folder, "probe"));
        ASSERT_TRUE(Store.Open(Utc(2027, 1, 4))) << Store.TakeNotice();
        Store.Close();
        EXPECT_EQ(Query(File, "PRAGMA user_version"), "2");
        EXPECT_EQ(Query(File, "SELECT sum(corrections) FROM minute"), "0");
        EXPECT_EQ(DaysThatDisagreeWithTheirMinutes(File), "");
    }
    std::printf(
        "migration of 250000 minutes: %lld us; killed before its commit %d times, "
        "after it %d\n",
        static_cast<long long>(Span.count()), Ends["1"], Ends["2"]);
    RecordProperty("KilledBeforeCommit", std::to_string(Ends["1"]));
    RecordProperty("KilledAfterCommit", std::to_string(Ends["2"]));
}

TEST(Kill, TwoWriterProcessesOfOneFileKeepEveryMinuteOnce) {
    TTempDir Dir;
    const std::string File = history::HistoryFileIn(Dir.Path(), "probe").string();
    // The same 300 minutes from both: each minute's row holds both counts.
    TChild A({Probe, Dir.Path(), "29000000", "300"}, TChildOptions{.CaptureStdout = true});
    TChild B({Probe, Dir.Path(), "29000000", "300"}, TChildOptions{.CaptureStdout = true});
    EXPECT_EQ(Committed(A.ReadAll(60s)).size(), 300u);
    EXPECT_EQ(Committed(B.ReadAll(60s)).size(), 300u);
    EXPECT_EQ(A.Wait(30s), 0);
    EXPECT_EQ(B.Wait(30s), 0);
    const auto Rows = MinuteRows(File);
    ASSERT_EQ(Rows.size(), 300u);
    for (size_t i = 0; i < Rows.size(); ++i) EXPECT_EQ(Rows[i].Chars, 2 * (int64_t(i) % 50 + 1));
    EXPECT_EQ(IntegrityCheck(File), "ok");
}

TEST(Kill, AFullFileSystemGivesOneNoticeAndWritingResumesWhenThereIsRoom) {
    TTempDir Dir;
    // A tiny tmpfs of its own, in a mount namespace of its own (as root, or
    // as a user where user namespaces are allowed). A chroot or a container
    // may allow neither: asked first, so that only the writer's own faults fail.
    std::string Refusal =
        test::Run({"sh", "-c",
                   "unshare -rm sh -c 'mount -t tmpfs -o size=64k tmpfs \"$1\"' sh \"$1\" 2>&1 && "
                   "echo mounted",
                   "sh", Dir.Path()});
    if (Refusal.find("mounted") == std::string::npos) {
        Refusal = Refusal.substr(0, Refusal.find('\n'));
        GTEST_SKIP() << "no mount namespace with a tmpfs of its own here (unshare -rm): "
                     << Refusal;
    }
    TChild Writer({"unshare", "-rm", "sh", "-c",
                   "mount -t tmpfs -o size=256k tmpfs \"$1\" && exec \"$2\" --fill \"$1\"", "sh",
                   Dir.Path(), Probe},
                  TChildOptions{.CaptureStdout = true, .CaptureStderr = true});
    const std::string Output = Writer.ReadAll(60s);
    const std::optional<int> Code = Writer.Wait(30s);
    ASSERT_EQ(Code, 0) << Writer.Stderr();
    EXPECT_NE(Output.find("notices 1\nqueued 5\nresumed 6\nnotices 1\nok\n"), std::string::npos)
        << Output;
}

TEST(Kill, AnExportOrFoldEndsWithinASecondOfSigintOrSigtermLeavingNoPartialOutput) {
    TTempDir Dir;
    const std::filesystem::path Folder = std::filesystem::path(Dir.Path()) / "clackwise";
    // Four years of minutes: long enough to be caught in the middle.
    {
        history::THistoryStore Store(history::HistoryFileIn(Folder, history::ThisMachine()));
        std::vector<history::TMinuteRecord> Minutes;
        for (int64_t i = 0; i < 600000; ++i)
            Minutes.push_back({1700000000 / 60 * 60 + i * 180, 60, 1, 5, 5, 60, 30, 5});
        ASSERT_TRUE(Store.Write(Minutes, 1800000000)) << Store.TakeNotice();
    }
    const std::string Target = Dir / "out.csv";
    for (const int Sig : {SIGINT, SIGTERM}) {
        for (const char* Command : {"--export-history=", "--fold-history=1"}) {
            SCOPED_TRACE(std::string(Command) + " " + std::to_string(Sig));
            WriteFile(Target, "the old export\r\n");
            const std::string Before =
                Query(history::HistoryFileIn(Folder, history::ThisMachine()).string(),
                      "SELECT count(*) FROM minute");
            std::vector<std::string> Argv = {Program};
            Argv.push_back(std::string(Command) == "--export-history=" ? Command + Target
                                                                       : Command);
            if (std::string(Command) == "--export-history=") Argv.push_back("--minutes");
            TChild Export(
                Argv, TChildOptions{.Env = {{"XDG_DATA_HOME", Dir.Path()}}, .CaptureStderr = true});
            ASSERT_TRUE(Export.Started());
            // In the middle of its work: the moment is what is tested.
            std::this_thread::sleep_for(150ms);
            Export.Signal(Sig);
            const auto Signalled = std::chrono::steady_clock::now();
            const std::optional<int> Code = Export.Wait(5s);
            EXPECT_LT(std::chrono::steady_clock::now() - Signalled, 1s);
            ASSERT_TRUE(Code.has_value());
            // Whole or untouched: the old file, or a complete new one.
            const std::string Out = ReadFile(Target);
            if (*Code != 0) {
                EXPECT_EQ(*Code, 128 + Sig) << Export.Stderr();
                EXPECT_EQ(Out, "the old export\r\n");
                EXPECT_EQ(Query(history::HistoryFileIn(Folder, history::ThisMachine()).string(),
                                "SELECT count(*) FROM minute"),
                          Before);
            }
            for (const auto& Entry : std::filesystem::directory_iterator(Dir.Path()))
                EXPECT_EQ(Entry.path().filename().string().find(".partial"), std::string::npos);
        }
    }
}

}  // namespace
}  // namespace clackwise::test
