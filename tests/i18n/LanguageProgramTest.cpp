// The built program chooses its language from the environment as it starts:
// CLACKWISE_LANGUAGE, else LC_ALL, LC_MESSAGES, LANG. Read back from the
// message it gives when its settings file cannot be written (a folder of that
// name), on standard error as it ends by SIGTERM.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <csignal>
#include <string>

#include "tests/support/Child.h"
#include "tests/support/ProgramDriver.h"
#include "tests/support/TempDir.h"
#include "tests/support/Wait.h"

namespace clackwise::test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using namespace std::chrono_literals;

const char* const German = "In ./Clackwise.ini kann nicht geschrieben werden";
const char* const English = "Cannot write to ./Clackwise.ini";

struct TCase {
    const char* Name;
    TEnv Env;
    const char* Message;
};

class LanguageProgram : public ::testing::TestWithParam<TCase> {};

TEST_P(LanguageProgram, TheMessagesSpeakTheLanguageTheEnvironmentChooses) {
    TTempDir Dir;
    ASSERT_TRUE(QDir(QString::fromStdString(Dir.Path())).mkdir(QStringLiteral("Clackwise.ini")));
    TEnv Env = ProgramEnvironment(CurrentDisplay());
    for (const char* Name : {"CLACKWISE_LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"})
        Env[Name] = std::nullopt;
    for (const auto& [Name, Value] : GetParam().Env) Env[Name] = Value;
    TChild Program(Argv(QCoreApplication::applicationDirPath() + "/clackwise", {}),
                   {.Env = Env, .Dir = Dir.Path(), .CaptureStderr = true});
    ASSERT_TRUE(
        WaitUntil([&] { return VisibleWindow(QStringLiteral("Clackwise")).has_value(); }, 20s))
        << Program.Stderr();
    Program.Signal(SIGTERM);
    EXPECT_TRUE(Program.Wait(15s).has_value());
    const std::string Errors = Program.Stderr();
    EXPECT_THAT(Errors, HasSubstr(GetParam().Message));
    EXPECT_THAT(Errors, Not(HasSubstr(GetParam().Message == German ? English : German)));
}

INSTANTIATE_TEST_SUITE_P(
    Environments, LanguageProgram,
    ::testing::Values(
        TCase{"NothingSet", {}, German}, TCase{"LangEnglish", {{"LANG", "en_US.UTF-8"}}, English},
        TCase{"LcMessagesOverLang",
              {{"LANG", "de_DE.UTF-8"}, {"LC_MESSAGES", "en_GB.UTF-8"}},
              English},
        TCase{"LcAllOverEverything", {{"LANG", "en_US.UTF-8"}, {"LC_ALL", "C.UTF-8"}}, German},
        TCase{"TheOverrideOverTheLocale",
              {{"LC_ALL", "de_DE.UTF-8"}, {"CLACKWISE_LANGUAGE", "en"}},
              English}),
    [](const auto& Info) { return std::string(Info.param.Name); });

}  // namespace
}  // namespace clackwise::test
