// The catalogues built into the program: which locale names choose English,
// German as the default and as the fallback for a text without a
// translation, and texts put into a translated message as they are.
#include <gtest/gtest.h>

#include <string>

#include "i18n/Translate.h"

namespace clackwise {
namespace {

TEST(Translate, LocaleNamesChooseTheirLanguageAndEverythingElseGerman) {
    const struct {
        const char* Locale;
        bool English;
    } Cases[] = {
        {"en", true},     {"en_US.UTF-8", true}, {"en_GB", true},        {"en-US", true},
        {"EN_us", true},  {"en_US@euro", true},  {"de_DE.UTF-8", false}, {"de", false},
        {"C", false},     {"C.UTF-8", false},    {"POSIX", false},       {"", false},
        {"fr_FR", false}, {"eng", false},
    };
    for (const auto& Case : Cases) {
        EXPECT_EQ(SetLanguage(Case.Locale), Case.English) << Case.Locale;
        EXPECT_EQ(CurrentLanguage(), Case.English ? "en" : "de") << Case.Locale;
        EXPECT_STREQ(Tr("Minimieren"), Case.English ? "Minimize" : "Minimieren") << Case.Locale;
        EXPECT_STREQ(Tr("Schließen"), Case.English ? "Close" : "Schließen") << Case.Locale;
    }
}

TEST(Translate, ATextWithoutATranslationStaysGerman) {
    ASSERT_TRUE(SetLanguage("en"));
    const char* German = "Ein Text, den kein Katalog kennt";
    EXPECT_EQ(Tr(German), German);
    // Nor does the empty text give the catalogue's header.
    EXPECT_STREQ(Tr(""), "");
}

TEST(Translate, TheArgumentOfAMessageIsPutInAsItIs) {
    for (const char* Locale : {"de", "en"}) {
        SetLanguage(Locale);
        const std::string Text = TrFormat("In %s kann nicht geschrieben werden", "./%s %n.ini");
        EXPECT_EQ(Text, std::string(Locale) == "en"
                            ? "Cannot write to ./%s %n.ini"
                            : "In ./%s %n.ini kann nicht geschrieben werden");
    }
    // Each %s in turn, and none read again in what was put in.
    SetLanguage("en");
    EXPECT_EQ(TrFormat("Der Verlauf kann nicht nach %s geschrieben werden (%s). Clackwise misst "
                       "weiter und versucht es jede Minute wieder.",
                       {"/h/%s.db", "disk I/O error"}),
              "Cannot write the history to /h/%s.db (disk I/O error). Clackwise goes on measuring "
              "and tries again every minute.");
    EXPECT_EQ(Languages(), std::vector<std::string>{"en"});
}

}  // namespace
}  // namespace clackwise
