// The form logic's side of the history: the tray items, the keystrokes and
// ticks it hands on, the write at shut-down and a problem told beside the
// tray icon, against a recording view, with the history in a temporary
// data folder (XDG_DATA_HOME).
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "history/HistoryStore.h"
#include "i18n/Translate.h"
#include "platform/DataFolder.h"
#include "platform/Profile.h"
#include "platform/WallClock.h"
#include "tests/form/FormTestSupport.h"
#include "tests/history/HistoryTestSupport.h"
#include "tests/support/Files.h"

namespace clackwise::test {
namespace {

namespace fs = std::filesystem;

class THistoryView : public TRecordingView {
  public:
    bool RecordChecked = false;
    bool BreaksChecked = false;
    bool Confirm = false;
    int Asked = 0;
    std::string Shown;

    void SetRecordHistoryChecked(bool On) override { RecordChecked = On; }
    void SetSuggestBreaksChecked(bool On) override { BreaksChecked = On; }
    bool ConfirmDeleteHistory() override {
        ++Asked;
        return Confirm;
    }
    void ShowHistory(const std::string& Folder) override { Shown = Folder; }
};

class HistoryForm : public TMainFormFixture {
  protected:
    void SetUp() override {
        TMainFormFixture::SetUp();
        setenv("XDG_DATA_HOME", Data.Path().c_str(), 1);
    }
    void TearDown() override {
        unsetenv("XDG_DATA_HOME");
        TMainFormFixture::TearDown();
    }
    fs::path Folder() const { return fs::path(Data.Path()) / "clackwise"; }
    std::string File() const {
        return history::HistoryFileIn(Folder(), history::ThisMachine()).string();
    }
    void TypeKeys(TMainForm& Form, int Count) {
        for (int i = 0; i < Count; ++i) Type(Form, 'A', 0x1E0001);
    }

    TTempDir Data;
    THistoryView Shown;
};

TEST_F(HistoryForm, RecordingIsOffUntilItsTrayItemAndTheMinuteIsWrittenAtShutDown) {
    {
        TMainForm Form(Shown);
        Form.FormCreate(nullptr);
        EXPECT_FALSE(Shown.RecordChecked);
        TypeKeys(Form, 4);
        Form.UpdateTimerTimer(nullptr);
        Form.MRecordHistoryClick(nullptr);
        EXPECT_TRUE(Shown.RecordChecked);
        TypeKeys(Form, 5);
        Type(Form, 'A', 0x80000000u | 0x1E0001);  // a release never counts
        Form.UpdateTimerTimer(nullptr);
        Form.IconPopupPopup(nullptr);
        EXPECT_TRUE(Shown.RecordChecked);
        Form.MShowHistoryClick(nullptr);
        EXPECT_EQ(fs::path(Shown.Shown), Folder());
        Form.FormDestroy(nullptr);
    }
    EXPECT_EQ(Query(File(), "SELECT sum(chars) FROM minute"), "5");
    EXPECT_EQ(Query(File(), "SELECT sum(chars) FROM day"), "5");

    // The choice holds for the next start; deleting asks first.
    TMainForm Again(Shown);
    Shown.RecordChecked = false;
    Again.FormCreate(nullptr);
    EXPECT_TRUE(Shown.RecordChecked);
    Again.MDeleteHistoryClick(nullptr);
    EXPECT_EQ(Shown.Asked, 1);
    EXPECT_TRUE(fs::exists(File()));
    Shown.Confirm = true;
    Again.MDeleteHistoryClick(nullptr);
    EXPECT_FALSE(fs::exists(File()));
    Again.MRecordHistoryClick(nullptr);
    EXPECT_FALSE(Shown.RecordChecked);
    Again.FormDestroy(nullptr);
    EXPECT_FALSE(fs::exists(File()));
}

TEST_F(HistoryForm, ACorruptFileIsToldOnceBesideTheTrayIconAndRecordingGoesOn) {
    fs::create_directories(Folder());
    WriteFile(history::ChoiceFileIn(Folder(), history::ThisMachine()).string(),
              "[History]\nRecord=1\n");
    WriteFile(File(), std::string(4096, '?'));
    TMainForm Form(Shown);
    Form.FormCreate(nullptr);
    int Told = 0;
    for (const TNotifyIconData& Notice : Shown.Notified)
        if (Has(Notice.uFlags, TNotifyIconFlags::Info) &&
            std::string(Notice.szInfo).find("beschädigt") != std::string::npos)
            ++Told;
    EXPECT_EQ(Told, 1);
    TypeKeys(Form, 3);
    Form.FormDestroy(nullptr);
    EXPECT_EQ(Query(File(), "SELECT sum(chars) FROM minute"), "3");
    bool Aside = false;
    for (const auto& Entry : fs::directory_iterator(Folder()))
        Aside |= Entry.path().filename().string().find(".corrupt-") != std::string::npos;
    EXPECT_TRUE(Aside);
}

// The texts of the notices beside the tray icon whose title starts with Title.
std::vector<std::string> NoticesTitled(const THistoryView& View, const std::string& Title) {
    std::vector<std::string> Texts;
    for (const TNotifyIconData& Notice : View.Notified)
        if (Has(Notice.uFlags, TNotifyIconFlags::Info) &&
            std::string(Notice.szInfoTitle).starts_with(Title))
            Texts.push_back(Notice.szInfo);
    return Texts;
}

TEST_F(HistoryForm, BreaksAreSuggestedOnlyWhenTickedAndOnlyBetweenBursts) {
    constexpr int64_t Start = 1773835200000;
    const std::string Breaks = history::BreaksFileIn(Folder(), history::ThisMachine()).string();
    fs::create_directories(Folder());
    WriteFile(Breaks, "[Breaks]\nTypingMinutes=2\nPauseMinutes=1\n");
    // Two minutes of typing on a set clock, a key every ten seconds, a tick
    // after each; then the quiet seconds after the burst.
    const auto Stretch = [&](TMainForm& Form, int64_t From) {
        for (int64_t T = From; T <= From + 120000; T += 10000) {
            SetWallClockMs(T);
            TypeKeys(Form, 1);
            Form.UpdateTimerTimer(nullptr);
        }
        SetWallClockMs(From + 122000);
        Form.UpdateTimerTimer(nullptr);
    };
    const auto AfterBurst = [&](TMainForm& Form, int64_t From) {
        SetWallClockMs(From + 126000);
        Form.UpdateTimerTimer(nullptr);
        Form.UpdateTimerTimer(nullptr);
    };
    {
        TMainForm Form(Shown);
        Form.FormCreate(nullptr);
        EXPECT_FALSE(Shown.BreaksChecked) << "off until the user turns it on";
        Stretch(Form, Start);
        AfterBurst(Form, Start);
        EXPECT_TRUE(NoticesTitled(Shown, "Clackwise: Zeit").empty()) << "unticked: never";

        Form.MSuggestBreaksClick(nullptr);
        EXPECT_TRUE(Shown.BreaksChecked);
        const int64_t Next = Start + 10 * 60000;
        Stretch(Form, Next);
        EXPECT_TRUE(NoticesTitled(Shown, "Clackwise: Zeit").empty()) << "not while keys come";
        AfterBurst(Form, Next);
        const std::vector<std::string> Told = NoticesTitled(Shown, "Clackwise: Zeit");
        ASSERT_EQ(Told.size(), 1u) << "once, however many ticks follow";
        EXPECT_NE(Told[0].find("seit 2 min ohne eine Pause von 1 min"), std::string::npos)
            << Told[0];
        Form.FormDestroy(nullptr);
    }
    EXPECT_EQ(GetPrivateProfileString("Breaks", "Suggest", "", Breaks), "1");
    EXPECT_EQ(GetPrivateProfileString("Breaks", "TypingMinutes", "", Breaks), "2");
    // The choice holds for the next start, whose notice is in the user's
    // language; unticking it there holds too.
    ASSERT_TRUE(SetLanguage("en"));
    THistoryView Again;
    TMainForm Form(Again);
    Form.FormCreate(nullptr);
    EXPECT_TRUE(Again.BreaksChecked);
    const int64_t English = Start + 20 * 60000;
    Stretch(Form, English);
    AfterBurst(Form, English);
    const std::vector<std::string> Told = NoticesTitled(Again, "Clackwise: time for a break");
    SetLanguage("de");
    ASSERT_EQ(Told.size(), 1u);
    EXPECT_EQ(Told[0].rfind("You have been typing for 2 min without a break of 1 min.", 0), 0u)
        << Told[0];
    Form.MSuggestBreaksClick(nullptr);
    EXPECT_FALSE(Again.BreaksChecked);
    Form.IconPopupPopup(nullptr);
    EXPECT_FALSE(Again.BreaksChecked);
    Form.FormDestroy(nullptr);
    EXPECT_EQ(GetPrivateProfileString("Breaks", "Suggest", "", Breaks), "0");
}

TEST_F(HistoryForm, ABrokenBreaksFileIsToldOnceAndTheDefaultsHold) {
    fs::create_directories(Folder());
    WriteFile(history::BreaksFileIn(Folder(), history::ThisMachine()).string(),
              "[Breaks]\nSuggest=1\nTypingMinutes=-3\n");
    TMainForm Form(Shown);
    Form.FormCreate(nullptr);
    EXPECT_TRUE(Shown.BreaksChecked);
    EXPECT_EQ(NoticesTitled(Shown, "Clackwise: Pausen").size(), 1u);
    EXPECT_EQ(Form.GetBreaks().Settings().TypingMinutes, 50);
    Form.FormDestroy(nullptr);
}

}  // namespace
}  // namespace clackwise::test
