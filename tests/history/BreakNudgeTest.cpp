// The nudge to pause on a set clock (times passed in, as the form does),
// and its settings file with broken, hostile and planted values.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "history/BreakNudge.h"
#include "platform/OwnFiles.h"
#include "platform/Profile.h"
#include "tests/support/Files.h"
#include "tests/support/TempDir.h"

namespace clackwise::test {
namespace {

namespace fs = std::filesystem;
using history::TBreakNudge;
using history::TBreakSettings;

constexpr int64_t Start = 1773835200000;  // a noon in March 2026, UTC
constexpr int64_t Second = 1000;
constexpr int64_t Minute = 60 * Second;

// Typing one key a second over [From, To), asking after each as the tick
// does; how many times the notice was due meanwhile.
int TypeAndTick(TBreakNudge& Nudge, int64_t From, int64_t To) {
    int Due = 0;
    for (int64_t T = From; T < To; T += Second) {
        Nudge.Keystroke(T);
        Due += Nudge.Due(T + Second / 2);
    }
    return Due;
}

// The ticks of a quiet spell [From, To), a second apart.
int Quiet(TBreakNudge& Nudge, int64_t From, int64_t To) {
    int Due = 0;
    for (int64_t T = From; T < To; T += Second) Due += Nudge.Due(T);
    return Due;
}

TBreakNudge On() {
    TBreakNudge Nudge;
    Nudge.SetSuggest(true);
    return Nudge;
}

TEST(BreakNudge, ComesOnceAfterTheStretchAndOnlyWhenTheBurstHasStopped) {
    TBreakNudge Nudge = On();
    const int64_t End = Start + 55 * Minute;
    EXPECT_EQ(TypeAndTick(Nudge, Start, End), 0) << "never in the middle of typing";
    // Short gaps between bursts are no pause, and the first seconds of
    // quiet are still the burst.
    EXPECT_EQ(Quiet(Nudge, End, End + TBreakNudge::QuietMs - Second), 0);
    EXPECT_TRUE(Nudge.Due(End - Second + TBreakNudge::QuietMs));
    EXPECT_EQ(Quiet(Nudge, End + 5 * Second, End + 4 * Minute), 0) << "once";
    // Typing on after a gap shorter than the pause is the same stretch.
    const int64_t Again = End + 4 * Minute;
    EXPECT_EQ(TypeAndTick(Nudge, Again, Again + 60 * Minute), 0);
    EXPECT_EQ(Quiet(Nudge, Again + 60 * Minute, Again + 64 * Minute), 0);
}

TEST(BreakNudge, ComesAgainOnlyAfterAPauseAndANewFullStretch) {
    TBreakNudge Nudge = On();
    TypeAndTick(Nudge, Start, Start + 50 * Minute + Second);
    EXPECT_EQ(Quiet(Nudge, Start + 50 * Minute, Start + 51 * Minute), 1);
    // A pause of the full five minutes, then 49 minutes: not yet.
    const int64_t Next = Start + 50 * Minute + 5 * Minute;
    TypeAndTick(Nudge, Next, Next + 49 * Minute);
    EXPECT_EQ(Quiet(Nudge, Next + 49 * Minute, Next + 53 * Minute), 0);
    // The same again, a full 50 this time.
    const int64_t Last = Next + 60 * Minute;
    TypeAndTick(Nudge, Last, Last + 50 * Minute + Second);
    EXPECT_EQ(Quiet(Nudge, Last + 50 * Minute, Last + 52 * Minute), 1);
}

TEST(BreakNudge, StaysSilentWhenUntickedAndTheSettingsMinutesCount) {
    TBreakNudge Nudge;  // off by default
    EXPECT_EQ(TypeAndTick(Nudge, Start, Start + 120 * Minute), 0);
    EXPECT_EQ(Quiet(Nudge, Start + 120 * Minute, Start + 125 * Minute), 0);

    TBreakSettings Short;
    Short.Suggest = true;
    Short.TypingMinutes = 2;
    Short.PauseMinutes = 1;
    TBreakNudge Quick;
    Quick.SetSettings(Short);
    EXPECT_EQ(TypeAndTick(Quick, Start, Start + 2 * Minute + Second), 0);
    EXPECT_EQ(Quiet(Quick, Start + 2 * Minute, Start + 3 * Minute), 1);
    // Turned off before the next one: nothing, however long the stretch.
    const int64_t Next = Start + 4 * Minute;
    TypeAndTick(Quick, Next, Next + 10 * Minute);
    Quick.SetSuggest(false);
    EXPECT_EQ(Quiet(Quick, Next + 10 * Minute, Next + 11 * Minute), 0);
}

TEST(BreakNudge, AClockSetFarBackStartsAFreshStretch) {
    TBreakNudge Nudge = On();
    TypeAndTick(Nudge, Start, Start + 40 * Minute);
    const int64_t Back = Start - 24 * 60 * Minute;
    TypeAndTick(Nudge, Back, Back + 20 * Minute);
    EXPECT_EQ(Quiet(Nudge, Back + 20 * Minute, Back + 22 * Minute), 0);
}

class BreakSettingsFile : public ::testing::Test {
  protected:
    TBreakSettings Read(std::string& Notice) const {
        return history::ReadBreakSettings(File, Notice);
    }
    TTempDir Dir;
    fs::path File = fs::path(Dir.Path()) / "clackwise" / "breaks-0123456789abcdef.ini";
};

TEST_F(BreakSettingsFile, BrokenOrHostileMinutesTakeTheirDefaultsAndAreTold) {
    const struct {
        const char* Value;
        int32_t Typing;  // what is taken, with PauseMinutes=3 beside it
    } Cases[] = {
        {"30", 30},  {"720", 720},        {"0", 50},          {"-5", 50},
        {"721", 50}, {"99999999999", 50}, {"0xFFFFFFFF", 50}, {"fifty", 50},
        {"", 50},    {"12abc", 50},       {"1e3", 50},
    };
    for (const auto& Case : Cases) {
        fs::create_directories(File.parent_path());
        WriteFile(File.string(), std::string("[Breaks]\nSuggest=1\nTypingMinutes=") + Case.Value +
                                     "\nPauseMinutes=3\n");
        std::string Notice;
        const TBreakSettings Settings = Read(Notice);
        EXPECT_EQ(Settings.TypingMinutes, Case.Typing) << Case.Value;
        EXPECT_EQ(Settings.PauseMinutes, 3) << Case.Value;
        EXPECT_TRUE(Settings.Suggest);
        EXPECT_EQ(Notice.empty(), Case.Typing != 50 || std::string(Case.Value) == "50")
            << Case.Value << ": " << Notice;
    }
    WriteFile(File.string(),
              "[Breaks]\nSuggest=yes\nPauseMinutes=241\n" + std::string(100000, 'x') + "\n");
    std::string Notice;
    const TBreakSettings Settings = Read(Notice);
    EXPECT_FALSE(Settings.Suggest) << "only a number turns it on";
    EXPECT_EQ(Settings.PauseMinutes, 5);
    EXPECT_NE(Notice.find("PauseMinutes"), std::string::npos) << Notice;
}

TEST_F(BreakSettingsFile, TheChoiceIsKeptInAPrivateFileBesideTheOtherKeys) {
    std::string Notice;
    EXPECT_FALSE(Read(Notice).Suggest) << "no file: off";
    ASSERT_TRUE(history::WriteBreakChoice(File, true, Notice)) << Notice;
    EXPECT_TRUE(FileFacts(File).Private);
    EXPECT_TRUE(Read(Notice).Suggest);
    ASSERT_TRUE(WritePrivateProfileString("Breaks", "TypingMinutes", "25", File.string()));
    ASSERT_TRUE(history::WriteBreakChoice(File, false, Notice));
    const TBreakSettings Settings = Read(Notice);
    EXPECT_FALSE(Settings.Suggest);
    EXPECT_EQ(Settings.TypingMinutes, 25);
    EXPECT_TRUE(Notice.empty()) << Notice;
}

#ifndef _WIN32
TEST_F(BreakSettingsFile, ALinkIsNeitherReadNorWrittenThrough) {
    fs::create_directories(File.parent_path());
    const fs::path Target = fs::path(Dir.Path()) / "elsewhere.ini";
    WriteFile(Target.string(), "[Breaks]\nSuggest=1\nTypingMinutes=1\n");
    fs::create_symlink(Target, File);
    std::string Notice;
    const TBreakSettings Settings = Read(Notice);
    EXPECT_FALSE(Settings.Suggest);
    EXPECT_EQ(Settings.TypingMinutes, 50);
    EXPECT_NE(Notice.find(File.string()), std::string::npos) << Notice;
    Notice.clear();
    EXPECT_FALSE(history::WriteBreakChoice(File, false, Notice));
    EXPECT_FALSE(Notice.empty());
    EXPECT_EQ(ReadFile(Target.string()), "[Breaks]\nSuggest=1\nTypingMinutes=1\n");
}
#endif

}  // namespace
}  // namespace clackwise::test
