// The Windows program's language under Wine: the user's display language
// (Wine takes it from the host's locale; English here), and the one override,
// CLACKWISE_LANGUAGE, read back from the captions of its controls on the
// screen. The English window's picture is kept for the documentation.
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>

#include "tests/support/Wait.h"
#include "tests/support/WineSession.h"

namespace clackwise::test {
namespace {

using namespace std::chrono_literals;

const std::string Bin = CLACKWISE_WINDOWS_BIN;
const std::string Probe = Bin + "/clackwise_win32_probe.exe";

struct TLanguageCase {
    const char* Name;
    TEnv Env;
    bool English;
};

// Control id, German caption, English caption.
const struct {
    int Id;
    const char* German;
    const char* English;
} Captions[] = {
    {109, "Gleitender Durchschnitt (chars/min)", "Moving average (chars/min)"},
    {117, "Intervall", "Interval"},
    {118, "Mom", "Now"},
    {104, "Shift, Alt, Strg ignorieren", "Ignore Shift, Alt, Ctrl"},
    {106, "Minimieren", "Minimize"},
    {107, "Reset", "Reset"},
    {108, "Schließen", "Close"},
};

class WineLanguage : public ::testing::TestWithParam<TLanguageCase> {};

TEST_P(WineLanguage, TheControlsSpeakTheChosenLanguage) {
    const TLanguageCase& Case = GetParam();
    TWineSession Session(CLACKWISE_WINE_PREFIX, CLACKWISE_WINE_RUN, false);
    auto Running = Session.Start(Bin + "/Clackwise.exe", {}, Session.Scratch(), Case.Env);
    std::map<int, std::string> Texts;
    // The window is being made while the probe looks: every caption there first.
    ASSERT_TRUE(WaitUntil(
        [&] {
            Texts.clear();
            std::istringstream Lines(Session.Run(Probe, {"texts"}).value_or(""));
            for (std::string Line; std::getline(Lines, Line);) {
                if (!Line.empty() && Line.back() == '\r') Line.pop_back();
                const size_t Space = Line.find(' ');
                if (Space != std::string::npos)
                    Texts[std::stoi(Line.substr(0, Space))] = Line.substr(Space + 1);
            }
            for (const auto& Caption : Captions)
                if (Texts[Caption.Id].empty()) return false;
            return true;
        },
        60s))
        << Running->Errors();
    for (const auto& Caption : Captions)
        EXPECT_EQ(Texts[Caption.Id], Case.English ? Caption.English : Caption.German)
            << Case.Name << ": control " << Caption.Id;

    if (Case.English) {
        const std::string Id = Session.RunOnDisplay({"xdotool", "search", "--name", "^Clackwise$"});
        Session.RunOnDisplay({"import", "-window", Id.substr(0, Id.find('\n')),
                              std::string(CLACKWISE_SCREENSHOT_DIR) + "/wine-window-en.png"});
    }
    Session.Run(Probe, {"close"});
    EXPECT_EQ(Running->Wait(20s), 0) << Running->Errors();
}

INSTANTIATE_TEST_SUITE_P(
    Languages, WineLanguage,
    ::testing::Values(
        TLanguageCase{"TheUsersDisplayLanguage", {{"CLACKWISE_LANGUAGE", std::nullopt}}, true},
        TLanguageCase{"GermanByTheOverride", {{"CLACKWISE_LANGUAGE", "de"}}, false},
        TLanguageCase{"EnglishByTheOverride", {{"CLACKWISE_LANGUAGE", "en_GB"}}, true}),
    [](const auto& Info) { return std::string(Info.param.Name); });

}  // namespace
}  // namespace clackwise::test
