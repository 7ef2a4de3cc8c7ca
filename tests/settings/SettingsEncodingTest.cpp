// Settings files in UTF-16, as Notepad saves "Unicode": read as text and
// written back in the encoding they came in, every foreign character kept.
#include <gtest/gtest.h>

#include <string>

#include "platform/Profile.h"
#include "settings/Settings.h"
#include "tests/settings/SettingsTestSupport.h"

namespace clackwise {
namespace {

using test::TTempDir;

using test::Utf16WithBom;

TEST(SettingsEncoding, Utf16FilesAreReadAndWrittenBackInTheirOwnEncoding) {
    const std::u16string Before =
        u"; Größe \U0001F600\r\n[Andere]\r\nName=Müller\r\n[Clackwise]\r\nZoom=5\r\n"
        u"Max01=32400\r\nFarbe=grün\r\n";
    const std::u16string After =
        u"; Größe \U0001F600\r\n[Andere]\r\nName=Müller\r\n[Clackwise]\r\nZoom=3\r\n"
        u"Max01=600\r\nFarbe=grün\r\nMinimized=1\r\nIgnoreModifiers=0\r\nMax10=120\r\n"
        u"Max60=90\r\n";
    for (const bool Little : {true, false}) {
        SCOPED_TRACE(Little ? "little-endian" : "big-endian");
        TTempDir Dir;
        const std::string File = Dir / "Clackwise.ini";
        test::WriteFile(File, Utf16WithBom(Before, Little));
        EXPECT_EQ(ReadSettings(File), (TSettings{.Zoom = 5, .Max01 = 32400}));

        const TSettings Values{true, false, 3, 600, 120, 90};
        WriteSettings(Values, File);
        EXPECT_EQ(test::ReadFile(File), Utf16WithBom(After, Little));
        EXPECT_EQ(ReadSettings(File), Values);
    }
}

// What no editor should produce still survives a write unchanged: lone
// surrogates, NUL, an odd last byte. Text that is not UTF-8 cannot be UTF-16
// and becomes U+FFFD.
TEST(SettingsEncoding, EveryCodeUnitSurvivesTheRoundTrip) {
    const std::string Odd =
        Utf16WithBom(u"[S]\r\nk=\xD800x\xDC00\r\nn=a", true) + std::string("\0\0", 2) + "A";
    for (const std::string& Bytes :
         {Odd, Utf16WithBom(u"", true), Utf16WithBom(u"\xDBFF", false)}) {
        std::string Text = Bytes;
        const TProfileEncoding Encoding = DecodeProfileFile(Text);
        EXPECT_NE(Encoding.Kind, TProfileEncoding::TKind::Bytes);
        EXPECT_EQ(EncodeProfileFile(Text, Encoding), Bytes);
    }
    TTempDir Dir;
    TIniFile Ini(Dir / "a.ini");
    test::WriteFile(Ini.FileName(), Odd);
    Ini.WriteString("S", "k", "\xC3\xA4\xFF");
    EXPECT_EQ(test::ReadFile(Ini.FileName()),
              Utf16WithBom(u"[S]\r\nk=ä\uFFFD\r\nn=a", true) + std::string("\0\0", 2) + "A");
    EXPECT_EQ(Ini.ReadString("S", "n", ""), std::string("a\0", 2));
}

TEST(SettingsEncoding, EightBitFilesStayAsTheyAre) {
    for (const std::string Bytes : {"", "\xEF\xBB\xBF[S]\n", "\xFE[S]\nk=\xE4\n"}) {
        std::string Text = Bytes;
        EXPECT_EQ(DecodeProfileFile(Text).Kind, TProfileEncoding::TKind::Bytes);
        EXPECT_EQ(Text, Bytes);
    }
}

}  // namespace
}  // namespace clackwise
