// Writing the settings file: the exact text produced, everything else in the
// file kept byte for byte, line ends, links and permissions.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ostream>
#include <string>

#include "platform/Profile.h"
#include "settings/Settings.h"
#include "tests/settings/SettingsTestSupport.h"

namespace clackwise {
namespace {

using test::TTempDir;

const std::string DefaultSection =
    "[Clackwise]\nMinimized=0\nIgnoreModifiers=1\nZoom=2\nMax01=0\nMax10=0\nMax60=0\n";

std::string WithLineEnd(std::string Text, const std::string& LineEnd) {
    std::string Result;
    for (char C : Text) {
        if (C == '\n') {
            Result += LineEnd;
        } else {
            Result += C;
        }
    }
    return Result;
}

class UmaskGuard {
  public:
    explicit UmaskGuard(mode_t Mask) : Old_(umask(Mask)) {}
    ~UmaskGuard() { umask(Old_); }

  private:
    mode_t Old_;
};

TEST(SettingsWrite, FirstRunCreatesTheFileWithAllSixKeys) {
    TTempDir Dir;
    UmaskGuard Mask(022);
    {
        test::TCurrentDirectory Here(Dir.Path());
        EXPECT_EQ(ReadSettings(), TSettings{});
        WriteSettings(ReadSettings());
    }
    EXPECT_EQ(test::ReadFile(Dir / "Clackwise.ini"), DefaultSection);
    EXPECT_EQ(test::ModeOf(Dir / "Clackwise.ini"), 0644u);
    EXPECT_EQ(test::FileNamesIn(Dir.Path()), std::vector<std::string>{"Clackwise.ini"});
}

TEST(SettingsWrite, ValuesRoundTrip) {
    TTempDir Dir;
    for (const TSettings& Values : {TSettings{true, false, 10, 1, 2, 3},
                                    TSettings{false, true, -3, -5, INT32_MIN, INT32_MAX}}) {
        WriteSettings(Values, Dir / "Clackwise.ini");
        EXPECT_EQ(ReadSettings(Dir / "Clackwise.ini"), Values);
    }
    EXPECT_EQ(test::ReadFile(Dir / "Clackwise.ini"),
              "[Clackwise]\nMinimized=0\nIgnoreModifiers=1\nZoom=-3\nMax01=-5\n"
              "Max10=-2147483648\nMax60=2147483647\n");
}

// A hand-edited file: other sections, comments, blank lines, odd spacing and
// case, a key in quotes, unknown keys, and keys that are missing.
const std::string EditedFile =
    "; Clackwise settings\n"
    "[Before]\n"
    "Zoom=99\n"
    "  note without equals\n"
    "\n"
    "[ clackwise ]\n"
    "; tuning\n"
    "  zoom = 25   \n"
    "IgnoreModifiers=5\n"
    "Max10=\"0x1F4\"\n"
    "odd line\n"
    "Unknown=keep\n"
    "\n"
    "[After]\n"
    "Max01=3\n";

const std::string EditedFileWritten =
    "; Clackwise settings\n"
    "[Before]\n"
    "Zoom=99\n"
    "  note without equals\n"
    "\n"
    "[ clackwise ]\n"
    "; tuning\n"
    "  zoom = 25   \n"
    "IgnoreModifiers=1\n"
    "Max10=500\n"
    "odd line\n"
    "Unknown=keep\n"
    "Minimized=1\n"
    "Max01=12\n"
    "Max60=-7\n"
    "\n"
    "[After]\n"
    "Max01=3\n";

class SettingsRoundTrip : public testing::TestWithParam<std::string> {};

TEST_P(SettingsRoundTrip, KeepsEverythingOutsideTheSixKeys) {
    const std::string& LineEnd = GetParam();
    TTempDir Dir;
    const std::string File = Dir / "Clackwise.ini";
    test::WriteFile(File, WithLineEnd(EditedFile, LineEnd));

    TSettings Values = ReadSettings(File);
    EXPECT_EQ(Values, (TSettings{false, true, 25, 0, 500, 0}));
    Values.Minimized = true;
    Values.Max01 = 12;
    Values.Max60 = -7;
    WriteSettings(Values, File);

    EXPECT_EQ(test::ReadFile(File), WithLineEnd(EditedFileWritten, LineEnd));
    EXPECT_EQ(ReadSettings(File), Values);
    WriteSettings(Values, File);  // a second write changes nothing
    EXPECT_EQ(test::ReadFile(File), WithLineEnd(EditedFileWritten, LineEnd));
}

INSTANTIATE_TEST_SUITE_P(LineEnds, SettingsRoundTrip, testing::Values("\n", "\r\n", "\r"),
                         [](const auto& Info) {
                             return Info.param == "\n" ? "Lf" : Info.param == "\r" ? "Cr" : "Crlf";
                         });

struct TWriteCase {
    const char* Name;
    std::string Before;
    std::string After;  // after writing the defaults
};
void PrintTo(const TWriteCase& Case, std::ostream* Out) {
    *Out << Case.Name;
}

const TWriteCase WriteCases[] = {
    {"EmptyFile", "", DefaultSection},
    {"SectionAddedAtEnd", "[Other]\nA=1\n", "[Other]\nA=1\n" + DefaultSection},
    {"SectionAddedAfterLastLineWithoutLineEnd", "[Other]\r\nA=1",
     "[Other]\r\nA=1\r\n" + WithLineEnd(DefaultSection, "\r\n")},
    {"LoneCarriageReturnAtEndBecomesALineEnd", "[Other]\nA=1\r",
     "[Other]\nA=1\r\n" + DefaultSection},
    {"CarriageReturnFileKeepsItsLineEnd", "[Other]\rA=1\r[Clackwise]\rZoom=5\r[Last]\rB=2",
     "[Other]\rA=1\r[Clackwise]\rZoom=2\rMinimized=0\rIgnoreModifiers=1\rMax01=0\rMax10=0\r"
     "Max60=0\r[Last]\rB=2"},
    {"CarriageReturnFileGetsTheSectionAtItsEnd", "[Other]\rA=1",
     "[Other]\rA=1\r" + WithLineEnd(DefaultSection, "\r")},
    {"KeysBeforeAnySectionAreNotTheSections", "Zoom=9\n", "Zoom=9\n" + DefaultSection},
    {"KeyReplacedOnLastLineWithoutLineEnd", "[Clackwise]\nZoom=5",
     "[Clackwise]\nZoom=2\nMinimized=0\nIgnoreModifiers=1\nMax01=0\nMax10=0\nMax60=0\n"},
    {"KeysAddedAfterEmptySectionsHeader", "[Clackwise]\n\n[Other]\nx=1\n",
     DefaultSection + "\n[Other]\nx=1\n"},
    {"FirstDuplicateKeyReplaced", "[Clackwise]\nZoom=3\nZoom=4\n",
     "[Clackwise]\nZoom=2\nZoom=4\nMinimized=0\nIgnoreModifiers=1\nMax01=0\nMax10=0\nMax60=0\n"},
    {"SecondDuplicateSectionUntouched", "[Clackwise]\n[Clackwise]\nZoom=3\n",
     DefaultSection + "[Clackwise]\nZoom=3\n"},
    {"ByteOrderMarkKept", "\xEF\xBB\xBF[Clackwise]\r\nZoom=3\r\n",
     "\xEF\xBB\xBF[Clackwise]\r\nZoom=2\r\nMinimized=0\r\nIgnoreModifiers=1\r\nMax01=0\r\n"
     "Max10=0\r\nMax60=0\r\n"},
    {"JunkKeptAsItIs", std::string("\0\xff\x01junk\n", 8),
     std::string("\0\xff\x01junk\n", 8) + DefaultSection},
};

class SettingsWriteText : public testing::TestWithParam<TWriteCase> {};

TEST_P(SettingsWriteText, ProducesExactText) {
    TTempDir Dir;
    test::WriteFile(Dir / "Clackwise.ini", GetParam().Before);
    WriteSettings(TSettings{}, Dir / "Clackwise.ini");
    EXPECT_EQ(test::ReadFile(Dir / "Clackwise.ini"), GetParam().After);
}

INSTANTIATE_TEST_SUITE_P(Cases, SettingsWriteText, testing::ValuesIn(WriteCases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

TEST(SettingsWrite, ThroughSymbolicLinksReplacesTheFileTheyPointTo) {
    TTempDir Dir;
    ASSERT_EQ(mkdir((Dir / "real").c_str(), 0755), 0);
    ASSERT_EQ(mkdir((Dir / "work").c_str(), 0755), 0);
    test::WriteFile(Dir / "real/Clackwise.ini", "[Other]\nA=1\n");
    chmod((Dir / "real/Clackwise.ini").c_str(), 0600);
    // work/Clackwise.ini -> link2 -> ../real/Clackwise.ini, both relative
    ASSERT_EQ(symlink("../real/Clackwise.ini", (Dir / "work/link2").c_str()), 0);
    ASSERT_EQ(symlink("link2", (Dir / "work/Clackwise.ini").c_str()), 0);

    WriteSettings(TSettings{.Zoom = 4}, Dir / "work/Clackwise.ini");

    struct stat Info {};
    ASSERT_EQ(lstat((Dir / "work/Clackwise.ini").c_str(), &Info), 0);
    EXPECT_TRUE(S_ISLNK(Info.st_mode));
    ASSERT_EQ(lstat((Dir / "work/link2").c_str(), &Info), 0);
    EXPECT_TRUE(S_ISLNK(Info.st_mode));
    EXPECT_EQ(test::ReadFile(Dir / "real/Clackwise.ini"),
              "[Other]\nA=1\n[Clackwise]\nMinimized=0\nIgnoreModifiers=1\nZoom=4\nMax01=0\n"
              "Max10=0\nMax60=0\n");
    EXPECT_EQ(test::ModeOf(Dir / "real/Clackwise.ini"), 0600u);
    EXPECT_EQ(test::FileNamesIn(Dir / "real"), std::vector<std::string>{"Clackwise.ini"});
}

// A dangling link could make the write create a file anywhere the link
// points; it is refused, whoever made the link.
TEST(SettingsWrite, DanglingLinkIsRefusedAndCreatesNothing) {
    TTempDir Dir;
    ASSERT_EQ(symlink("target.ini", (Dir / "Clackwise.ini").c_str()), 0);
    EXPECT_THROW(WriteSettings(TSettings{}, Dir / "Clackwise.ini"), EIniFileException);
    EXPECT_EQ(test::FileNamesIn(Dir.Path()), std::vector<std::string>{"Clackwise.ini"});
}

TEST(SettingsWrite, KeepsPermissionsAndOwner) {
    TTempDir Dir;
    const std::string File = Dir / "Clackwise.ini";
    for (mode_t Mode : {0600u, 0640u, 0604u, 0666u, 0755u}) {
        SCOPED_TRACE(Mode);
        test::WriteFile(File, "[Clackwise]\n");
        ASSERT_EQ(chmod(File.c_str(), Mode), 0);
        WriteSettings(TSettings{}, File);
        EXPECT_EQ(test::ModeOf(File), Mode);
    }
    if (geteuid() != 0) GTEST_SKIP() << "needs root, to give a file to another user";
    ASSERT_EQ(chown(File.c_str(), test::NobodyId, test::NobodyId), 0);
    WriteSettings(TSettings{.Zoom = 3}, File);
    struct stat Info {};
    ASSERT_EQ(stat(File.c_str(), &Info), 0);
    EXPECT_EQ(Info.st_uid, test::NobodyId);
    EXPECT_EQ(Info.st_gid, test::NobodyId);
}

TEST(ProfileWrite, NamesMatchWithoutCaseAndKeepTheirSpelling) {
    TTempDir Dir;
    TIniFile Ini(Dir / "a.ini");
    test::WriteFile(Ini.FileName(), "[sEcTiOn]\n\tkEy =old\n");
    Ini.WriteString("Section", "KEY", "new");
    EXPECT_EQ(test::ReadFile(Ini.FileName()), "[sEcTiOn]\n\tkEy =new\n");
}

TEST(ProfileWrite, ValuesWithSpecialCharactersRoundTrip) {
    TTempDir Dir;
    TIniFile Ini(Dir / "a.ini");
    for (const char* Value : {"", "a b", "x=y", "[x]", ";y", "\"half"}) {
        SCOPED_TRACE(Value);
        Ini.WriteString("S", "k", Value);
        EXPECT_EQ(Ini.ReadString("S", "k", "dflt"), Value);
    }
}

// A line break in a value or a name would smuggle further lines (other keys,
// other sections) into the file; such writes are refused and change nothing.
TEST(ProfileWrite, RefusesWhatCannotBeStoredAsOneLine) {
    TTempDir Dir;
    TIniFile Ini(Dir / "a.ini");
    test::WriteFile(Ini.FileName(), "[S]\nk=1\n");
    struct TBad {
        const char* Section;
        const char* Key;
        const char* Value;
    };
    for (const TBad& Bad :
         {TBad{"S", "k", "2\n[Clackwise]\nMinimized=1"}, TBad{"S", "k", "2\r"},
          TBad{"S", "k=", "2"}, TBad{"S", ";k", "2"}, TBad{"S", "[k", "2"}, TBad{"S", "", "2"},
          TBad{"S", " k", "2"}, TBad{"S]", "k", "2"}, TBad{"S\n", "k", "2"}}) {
        SCOPED_TRACE(std::string(Bad.Section) + "/" + Bad.Key + "/" + Bad.Value);
        EXPECT_THROW(Ini.WriteString(Bad.Section, Bad.Key, Bad.Value), EIniFileException);
        EXPECT_EQ(test::ReadFile(Ini.FileName()), "[S]\nk=1\n");
    }
}

}  // namespace
}  // namespace clackwise
