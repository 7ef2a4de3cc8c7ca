// Reading the settings file: defaults, number formats, the INI syntax that
// other editors produce, and input that is not an INI file at all.
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <functional>
#include <ostream>
#include <string>

#include "platform/Profile.h"
#include "settings/Settings.h"
#include "tests/settings/SettingsTestSupport.h"

namespace clackwise {
namespace {

using test::TTempDir;

struct TReadCase {
    const char* Name;
    std::string Content;
    TSettings Expected;
};
void PrintTo(const TReadCase& Case, std::ostream* Out) {
    *Out << Case.Name;
}

// Every byte value, NUL and line ends included. Inside a section the junk must
// not hold a section header of its own, so '[' is left out there.
std::string JunkBytes(bool InsideSection = false) {
    std::string Junk;
    for (int I = 0; I < 4096; ++I) {
        const char C = static_cast<char>((I * 131 + 7) % 256);
        Junk += (InsideSection && C == '[') ? '{' : C;
    }
    return Junk;
}

const TReadCase ReadCases[] = {
    {"EmptyFile", "", {}},
    {"OtherSectionOnly", "[Other]\nZoom=7\nMax01=9\n", {}},
    {"KeysBeforeAnySection", "Zoom=7\n[Clackwise]\nMax01=9\n", {.Max01 = 9}},
    {"AllKeys",
     "[Clackwise]\nMinimized=1\nIgnoreModifiers=0\nZoom=5\nMax01=10\nMax10=20\nMax60=30\n",
     {true, false, 5, 10, 20, 30}},
    // The zoom is taken as stored; the zoom control brings it into range.
    {"ZoomAboveRange", "[Clackwise]\nZoom=25\n", {.Zoom = 25}},
    {"ZoomZero", "[Clackwise]\nZoom=0\n", {.Zoom = 0}},
    {"Hexadecimal", "[Clackwise]\nMax10=0x1F4\nMax60=0X1f4\n", {.Max10 = 500, .Max60 = 500}},
    {"HexadecimalBitPattern", "[Clackwise]\nMax01=0xFFFFFFFF\nMax10=0x100000000\n", {.Max01 = -1}},
    {"NotNumbers", "[Clackwise]\nMax01=abc\nZoom=12abc\nMax10=\nMax60=0x\n", {}},
    {"NotNumbersEither", "[Clackwise]\nMax01=1 2\nZoom=-0x5\nMax10=+-3\nMax60=0x-5\n", {}},
    {"SignsAndRange",
     "[Clackwise]\nMax01=-5\nMax10=-2147483648\nMax60=+2147483647\nZoom=2147483648\n",
     {.Max01 = -5, .Max10 = INT_MIN, .Max60 = INT_MAX}},
    {"BooleansAsIntegers",
     "[Clackwise]\nIgnoreModifiers=5\nMinimized=-1\n",
     {.Minimized = true, .IgnoreModifiers = true}},
    {"BooleansFalse",
     "[Clackwise]\nIgnoreModifiers=0\nMinimized=0x0\n",
     {.Minimized = false, .IgnoreModifiers = false}},
    {"BooleansNotNumbers", "[Clackwise]\nIgnoreModifiers=no\nMinimized=yes\n", {}},
    {"QuotedValues",
     "[Clackwise]\nZoom=\"7\"\nMax01='8'\nMax10=\"9'\nMax60=\"\"5\"\"\n",
     {.Zoom = 7, .Max01 = 8}},
    {"OddSpacingAndCase",
     "  [ clackWISE ]  \n\tzOOm\t=  7 \nMAX01 =8\n  max10=  9\t\n",
     {.Zoom = 7, .Max01 = 8, .Max10 = 9}},
    {"CommentAfterSectionHeader", "[Clackwise] ; main\nZoom=7\n", {.Zoom = 7}},
    {"CommentsAndLinesWithoutEquals", "[Clackwise]\n;Zoom=7\n  ; Max01=8\nZoom 9\nMax10\n", {}},
    {"FirstDuplicateKeyWins", "[Clackwise]\nZoom=3\nzoom=4\n", {.Zoom = 3}},
    {"FirstDuplicateSectionWins",
     "[Clackwise]\nZoom=3\n[Other]\nMax01=1\n[clackwise]\nZoom=4\nMax10=9\n",
     {.Zoom = 3}},
    {"LongValueIsCut",
     "[Clackwise]\nMax01=" + std::string(5000, '1') + "\nMax10=" + std::string(2045, '0') + "123\n",
     {.Max10 = 12}},  // Max01 overflows; Max10 loses its last digit at 2047 characters
    {"HugeLineBeforeSection", std::string(3'000'000, 'x') + "\n[Clackwise]\nZoom=7\n", {.Zoom = 7}},
    {"BinaryJunkAround",
     JunkBytes() + "\n[Clackwise]\n" + JunkBytes(true) + "\nZoom=7\nMax01=5" +
         std::string(1, '\0') + "7\n" + JunkBytes(true),
     {.Zoom = 7}},
    {"OnlyJunk", JunkBytes(), {}},
    {"NoFinalNewline", "[Clackwise]\nZoom=7", {.Zoom = 7}},
    {"Crlf", "[Clackwise]\r\nZoom=7\r\nMax60=0x10\r\n", {.Zoom = 7, .Max60 = 16}},
    {"CarriageReturnsOnly",
     "[Other]\rZoom=9\r[Clackwise]\rZoom=7\rMax60=0x10\r[Next]\rMax01=4",
     {.Zoom = 7, .Max60 = 16}},
    {"MixedLineEnds",
     "[Clackwise]\rZoom=7\r\nMax01=3\nMax10=5\r\r\nMax60=6",
     {.Zoom = 7, .Max01 = 3, .Max10 = 5, .Max60 = 6}},
    {"ByteOrderMark", "\xEF\xBB\xBF[Clackwise]\nZoom=7\n", {.Zoom = 7}},
};

class SettingsRead : public testing::TestWithParam<TReadCase> {};

TEST_P(SettingsRead, ReadsFileAsExpected) {
    TTempDir Dir;
    test::WriteFile(Dir / "Clackwise.ini", GetParam().Content);
    EXPECT_EQ(ReadSettings(Dir / "Clackwise.ini"), GetParam().Expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, SettingsRead, testing::ValuesIn(ReadCases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

TEST(SettingsRead, UnreadableFilesGiveDefaults) {
    TTempDir Dir;
    test::WriteFile(Dir / "plain", "x");
    ASSERT_EQ(mkdir((Dir / "directory").c_str(), 0755), 0);
    ASSERT_EQ(mkfifo((Dir / "fifo").c_str(), 0644), 0);  // must not block the reader
    ASSERT_EQ(symlink("nowhere", (Dir / "dangling").c_str()), 0);
    for (const char* Name : {"missing", "plain/Clackwise.ini", "directory", "fifo", "dangling"}) {
        SCOPED_TRACE(Name);
        EXPECT_EQ(ReadSettings(Dir / Name), TSettings{});
    }
}

TEST(SettingsRead, UsesTheFileOfTheCurrentDirectory) {
    TTempDir Dir;
    test::WriteFile(Dir / "Clackwise.ini", "[Clackwise]\nZoom=7\n");
    test::TCurrentDirectory Here(Dir.Path());
    EXPECT_EQ(ReadSettings().Zoom, 7);
}

// How often the file named Name in Directory is opened while Body runs, as the
// kernel reports it. Closes are watched too, so that the kernel does not fold
// one open into the next.
int OpensOf(const std::string& Directory, const std::string& Name,
            const std::function<void()>& Body) {
    const int Watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    EXPECT_GE(Watch, 0);
    EXPECT_GE(inotify_add_watch(Watch, Directory.c_str(), IN_OPEN | IN_CLOSE), 0);
    Body();
    int Opens = 0;
    alignas(inotify_event) char Buffer[65536];
    ssize_t Got;
    while ((Got = read(Watch, Buffer, sizeof Buffer)) > 0) {
        for (char* At = Buffer; At < Buffer + Got;) {
            const auto* Event = reinterpret_cast<const inotify_event*>(At);
            if ((Event->mask & IN_OPEN) != 0 && Event->len > 0 && Name == Event->name) ++Opens;
            At += sizeof(inotify_event) + Event->len;
        }
    }
    close(Watch);
    return Opens;
}

// A big file costs its size in time and memory each time it is read: the
// start-up reads it once for all six keys, and each key written reads it once.
TEST(SettingsRead, TheStartUpReadsTheFileOnceAndEachWriteOnce) {
    TTempDir Dir;
    test::WriteFile(Dir / "Clackwise.ini", "[Clackwise]\nZoom=7\nMax60=9\n");
    TSettings Read;
    EXPECT_EQ(
        OpensOf(Dir.Path(), "Clackwise.ini", [&] { Read = ReadSettings(Dir / "Clackwise.ini"); }),
        1);
    EXPECT_EQ(Read, (TSettings{.Zoom = 7, .Max60 = 9}));
    EXPECT_EQ(
        OpensOf(Dir.Path(), "Clackwise.ini", [&] { WriteSettings(Read, Dir / "Clackwise.ini"); }),
        6);
}

TEST(ProfileRead, ValuesAreUnquotedThenCutTo2047Characters) {
    TTempDir Dir;
    const std::string Long(5000, 'v');
    test::WriteFile(Dir / "a.ini", "[S]\nplain=" + Long + "\nquoted=\"" + Long + "\"\n");
    const TIniFile Ini(Dir / "a.ini");
    EXPECT_EQ(Ini.ReadString("S", "plain", ""), std::string(ProfileValueMaxLength, 'v'));
    EXPECT_EQ(Ini.ReadString("S", "quoted", ""), std::string(ProfileValueMaxLength, 'v'));
    EXPECT_EQ(Ini.ReadString("S", "missing", "dflt"), "dflt");
}

}  // namespace
}  // namespace clackwise
