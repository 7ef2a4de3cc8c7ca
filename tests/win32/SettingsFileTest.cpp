// The settings file through the Win32 file half: real files in a private
// temporary folder, Windows line ends, read-only and locked files.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "platform/Profile.h"
#include "settings/Settings.h"
#include "tests/support/Files.h"

// After the portable headers, whose constants <windows.h> would turn into macros.
#include "platform/win32/WindowsWin32.h"

namespace clackwise {
namespace {

namespace fs = std::filesystem;

class SettingsFile : public ::testing::Test {
  protected:
    void SetUp() override {
        Root = fs::temp_directory_path() /
               ("clackwise-settings-" + std::to_string(GetCurrentProcessId()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(Root);
        fs::create_directories(Root);
        File = (Root / "Clackwise.ini").string();
    }
    void TearDown() override {
        std::error_code Ignored;
        if (fs::exists(File)) SetFileAttributesW(fs::path(File).c_str(), FILE_ATTRIBUTE_NORMAL);
        fs::remove_all(Root, Ignored);
    }

    static std::string Read(const std::string& Path) {
        std::ifstream In(Path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(In), {});
    }
    static void Write(const std::string& Path, const std::string& Text) {
        std::ofstream(Path, std::ios::binary) << Text;
    }
    std::size_t FilesInRoot() const {
        return static_cast<std::size_t>(std::distance(fs::directory_iterator(Root), {}));
    }

    fs::path Root;
    std::string File;
};

TEST_F(SettingsFile, FirstRunCreatesTheFileWithCrlfLineEnds) {
    EXPECT_EQ(ReadSettings(File).Zoom, 2);
    WriteSettings(TSettings{}, File);
    EXPECT_EQ(Read(File),
              "[Clackwise]\r\nMinimized=0\r\nIgnoreModifiers=1\r\nZoom=2\r\nMax01=0\r\n"
              "Max10=0\r\nMax60=0\r\n");
    EXPECT_EQ(FilesInRoot(), 1u);  // no temporary file left behind
}

TEST_F(SettingsFile, WritingKeepsForeignLinesAndTheFilesOwnLineEnds) {
    struct Case {
        const char* Before;
        const char* After;
    } Cases[] = {
        {"; mine\r\n[Other]\r\nMax01=7\r\n[clackwise]\r\nZOOM=5\r\nColour=blue\r\n",
         "; mine\r\n[Other]\r\nMax01=7\r\n[clackwise]\r\nZOOM=3\r\nColour=blue\r\nMinimized=1\r\n"
         "IgnoreModifiers=0\r\nMax01=600\r\nMax10=120\r\nMax60=90\r\n"},
        {"[Clackwise]\nZoom=5\n",
         "[Clackwise]\nZoom=3\nMinimized=1\nIgnoreModifiers=0\n"
         "Max01=600\nMax10=120\nMax60=90\n"},
    };
    const TSettings Values{true, false, 3, 600, 120, 90};
    for (const Case& C : Cases) {
        Write(File, C.Before);
        WriteSettings(Values, File);
        EXPECT_EQ(Read(File), C.After);
    }
}

TEST_F(SettingsFile, ReadsValuesAsTheProfileFunctionsDo) {
    Write(File,
          "[CLACKWISE]\r\n Minimized = 1 \r\nIgnoreModifiers=5\r\nZoom=25\r\nMax01=abc\r\n"
          "Max10=0x1F4\r\nmax60=-3\r\n");
    const TSettings Read = ReadSettings(File);
    EXPECT_TRUE(Read.Minimized);
    EXPECT_TRUE(Read.IgnoreModifiers);
    EXPECT_EQ(Read.Zoom, 25);  // the zoom field brings it into range, not the file
    EXPECT_EQ(Read.Max01, 0);
    EXPECT_EQ(Read.Max10, 500);
    EXPECT_EQ(Read.Max60, -3);
}

TEST_F(SettingsFile, ARelativeNameMeansTheCurrentDirectory) {
    const fs::path Previous = fs::current_path();
    fs::current_path(Root);
    WriteSettings(TSettings{false, true, 7, 1, 2, 3});
    fs::current_path(Previous);
    EXPECT_EQ(ReadSettings(File).Zoom, 7);
}

TEST_F(SettingsFile, AReadOnlyFileIsRefusedWithTheMessageAndKeptWhole) {
    const std::string Before = "[Clackwise]\r\nZoom=4\r\n";
    Write(File, Before);
    ASSERT_TRUE(SetFileAttributesW(fs::path(File).c_str(), FILE_ATTRIBUTE_READONLY));
    try {
        WriteSettings(TSettings{}, File);
        ADD_FAILURE() << "the write went through";
    } catch (const EIniFileException& Error) {
        EXPECT_EQ(std::string(Error.what()), "In " + File + " kann nicht geschrieben werden");
    }
    EXPECT_EQ(Read(File), Before);
    EXPECT_EQ(FilesInRoot(), 1u);
}

TEST_F(SettingsFile, AFileLockedByAnotherProgramGivesDefaultsAndRefusesWrites) {
    Write(File, "[Clackwise]\r\nZoom=4\r\n");
    HANDLE Locked = CreateFileW(fs::path(File).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(Locked, INVALID_HANDLE_VALUE);
    EXPECT_EQ(ReadSettings(File).Zoom, 2);
    EXPECT_THROW(WriteSettings(TSettings{}, File), EIniFileException);
    CloseHandle(Locked);
    EXPECT_EQ(Read(File), "[Clackwise]\r\nZoom=4\r\n");
}

// Notepad's "Unicode": the values are read, and the file stays UTF-16 with its
// foreign lines and characters, readable by the next start.
TEST_F(SettingsFile, AUtf16FileKeepsItsValuesItsEncodingAndItsForeignLines) {
    Write(File, test::Utf16WithBom(u"; Größe\r\n[Clackwise]\r\nZoom=5\r\nMax01=32400\r\n"
                                   u"Farbe=grün\r\n[Andere]\r\nName=Müller \U0001F600\r\n"));
    TSettings Values = ReadSettings(File);
    EXPECT_EQ(Values.Zoom, 5);
    EXPECT_EQ(Values.Max01, 32400);
    Values.Max10 = 120;
    WriteSettings(Values, File);
    EXPECT_EQ(Read(File), test::Utf16WithBom(u"; Größe\r\n[Clackwise]\r\nZoom=5\r\nMax01=32400\r\n"
                                             u"Farbe=grün\r\nMinimized=0\r\nIgnoreModifiers=1\r\n"
                                             u"Max10=120\r\nMax60=0\r\n[Andere]\r\n"
                                             u"Name=Müller \U0001F600\r\n"));
    EXPECT_EQ(ReadSettings(File).Max10, 120);
    EXPECT_EQ(FilesInRoot(), 1u);
}

TEST_F(SettingsFile, ANameTakenByAFolderIsRefused) {
    fs::create_directory(File);
    EXPECT_EQ(ReadSettings(File).Max01, 0);
    EXPECT_THROW(WriteSettings(TSettings{}, File), EIniFileException);
}

}  // namespace
}  // namespace clackwise
