#include "history/HistoryRecording.h"

#include <cstdio>
#include <utility>

#include "platform/Profile.h"

namespace clackwise::history {

namespace {
constexpr const char* ChoiceSection = "History";
constexpr const char* ChoiceKey = "Record";
}  // namespace

THistoryRecording::THistoryRecording(std::filesystem::path Folder, std::string Machine,
                                     THistoryRecorder::TOffsetAt OffsetAt)
    : Folder_(std::move(Folder)),
      Machine_(std::move(Machine)),
      Store_(HistoryFileIn(Folder_, Machine_)),
      Recorder_([this](const std::vector<TMinuteRecord>& Minutes) { return Write(Minutes); },
                std::move(OffsetAt)) {}

std::filesystem::path THistoryRecording::ChoiceFile() const {
    std::string Name = Store_.File().filename().string();  // history-<machine>.sqlite
    Name = "recording-" + Name.substr(8, Name.size() - 15) + ".ini";
    return Folder_ / Name;
}

void THistoryRecording::Notice(const std::string& Text) {
    if (Text.empty()) return;
    std::fprintf(stderr, "clackwise: %s\n", Text.c_str());
    Notice_ = Text;
}

std::string THistoryRecording::TakeNotice() {
    return std::exchange(Notice_, std::string());
}

void THistoryRecording::Start(int64_t NowMs) {
    NowMs_ = NowMs;
    Chosen_ = TMemIniFile(ChoiceFile().string()).ReadBool(ChoiceSection, ChoiceKey, false);
    if (Chosen_) {
        Store_.Open(FloorDiv(NowMs, 1000));
        Notice(Store_.TakeNotice());
    }
}

void THistoryRecording::Stop() {
    if (Chosen_) Recorder_.Flush();
    Store_.Close();
}

void THistoryRecording::SetRecording(bool On, int64_t NowMs) {
    NowMs_ = NowMs;
    if (On == Chosen_) return;
    if (!On) {
        Recorder_.Flush();
        Recorder_.Discard();
        Store_.Close();
    }
    Chosen_ = On;
    std::error_code Error;
    std::filesystem::create_directories(Folder_, Error);
    if (!WritePrivateProfileString(ChoiceSection, ChoiceKey, On ? "1" : "0", ChoiceFile().string()))
        Notice("Die Wahl „Verlauf aufzeichnen“ kann nicht in " + ChoiceFile().string() +
               " gespeichert werden; sie gilt nur bis zum Ende von Clackwise.");
    if (On) {
        Store_.Open(FloorDiv(NowMs, 1000));
        Notice(Store_.TakeNotice());
    }
}

void THistoryRecording::Keystroke(int64_t WallMs) {
    if (!Recording()) return;
    NowMs_ = WallMs;
    Recorder_.Keystroke(WallMs);
}

void THistoryRecording::Sample(int64_t WallMs, int32_t Rate01, int32_t Rate10, int32_t Rate60) {
    if (!Recording()) return;
    NowMs_ = WallMs;
    Recorder_.Sample(WallMs, Rate01, Rate10, Rate60);
}

bool THistoryRecording::Write(const std::vector<TMinuteRecord>& Minutes) {
    const int64_t Now = FloorDiv(NowMs_, 1000);
    const bool Written = Store_.Write(Minutes, Now);
    if (Written) Store_.BackupIfDue(Now);
    Notice(Store_.TakeNotice());
    return Written;
}

bool THistoryRecording::DeleteHistory() {
    Recorder_.Discard();
    const bool Gone = Store_.Delete();
    if (!Gone) Notice("Der Verlauf in " + Store_.File().string() + " kann nicht gelöscht werden.");
    return Gone;
}

}  // namespace clackwise::history
