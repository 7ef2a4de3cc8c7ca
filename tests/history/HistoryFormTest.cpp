// The form logic's side of the history: the tray items, the keystrokes and
// ticks it hands on, the write at shut-down and a problem told beside the
// tray icon, against a recording view, with the history in a temporary
// data folder (XDG_DATA_HOME).
#include <cstdlib>
#include <filesystem>

#include "history/HistoryStore.h"
#include "platform/DataFolder.h"
#include "tests/form/FormTestSupport.h"
#include "tests/history/HistoryTestSupport.h"
#include "tests/support/Files.h"

namespace clackwise::test {
namespace {

namespace fs = std::filesystem;

class THistoryView : public TRecordingView {
  public:
    bool RecordChecked = false;
    bool Confirm = false;
    int Asked = 0;
    std::string Shown;

    void SetRecordHistoryChecked(bool On) override { RecordChecked = On; }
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

}  // namespace
}  // namespace clackwise::test
