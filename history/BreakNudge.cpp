#include "history/BreakNudge.h"

#include <optional>

#include "history/HistoryFiles.h"
#include "i18n/Translate.h"
#include "platform/OwnFiles.h"
#include "platform/Profile.h"

namespace clackwise::history {

namespace fs = std::filesystem;

namespace {

constexpr const char* Section = "Breaks";

// Not to be read or written: a link, another user's file, a FIFO, a folder.
bool Planted(const fs::path& File) {
    const TFileFacts Facts = FileFacts(File);
    return Facts.Exists && (!Facts.Regular || !Facts.Mine);
}

std::string PlantedNotice(const fs::path& File) {
    return TrFormat(
        "%s ist keine Datei, die Clackwise angelegt hat (ein Link, eine fremde oder keine "
        "gewöhnliche Datei). Clackwise schreibt nicht hinein und misst weiter.",
        Utf8(File));
}

}  // namespace

TBreakSettings ReadBreakSettings(const fs::path& File, std::string& Notice) {
    TBreakSettings Settings;
    if (!FileFacts(File).Exists) return Settings;
    if (Planted(File)) {
        Notice = PlantedNotice(File);
        return Settings;
    }
    std::string Text;
    if (!ReadProfileText(Utf8(File), Text)) return Settings;
    if (const auto Value = FindProfileValue(Text, Section, "Suggest")) {
        const std::optional<int32_t> Number = ParseProfileInteger(*Value);
        Settings.Suggest = Number.value_or(0) != 0;
    }
    const auto ReadMinutes = [&](const char* Key, int32_t Max, int32_t& Minutes) {
        const auto Value = FindProfileValue(Text, Section, Key);
        if (!Value) return;
        const std::optional<int32_t> Number = ParseProfileInteger(*Value);
        if (Number && *Number >= 1 && *Number <= Max) {
            Minutes = *Number;
            return;
        }
        Notice = TrFormat("%s: %s ist keine ganze Zahl von 1 bis %s; Clackwise nimmt %s.",
                          {Utf8(File), Key, std::to_string(Max), std::to_string(Minutes)});
    };
    ReadMinutes("TypingMinutes", TBreakSettings::MaxTypingMinutes, Settings.TypingMinutes);
    ReadMinutes("PauseMinutes", TBreakSettings::MaxPauseMinutes, Settings.PauseMinutes);
    return Settings;
}

bool WriteBreakChoice(const fs::path& File, bool Suggest, std::string& Notice) {
    std::string Why;
    CreatePrivateFolder(File.parent_path(), Why);
    if (!FileFacts(File).Exists) CreatePrivateFile(File, Why);
    if (Planted(File)) {
        Notice = PlantedNotice(File);
        return false;
    }
    if (!WritePrivateProfileString(Section, "Suggest", Suggest ? "1" : "0", Utf8(File))) {
        Notice = TrFormat(
            "Die Wahl „Pausen vorschlagen“ kann nicht in %s gespeichert werden; sie gilt nur "
            "bis zum Ende von Clackwise.",
            Utf8(File));
        return false;
    }
    if (const TFileFacts Facts = FileFacts(File); Facts.Regular && !Facts.Private)
        MakePrivate(File, Why);
    return true;
}

void TBreakNudge::Keystroke(int64_t WallMs) {
    // Keys of one batch come slightly out of order; a clock set far back
    // starts afresh, as a pause does.
    if (Typing_ && WallMs < LastKey_) {
        if (LastKey_ - WallMs <= PauseMs()) return;
    } else if (Typing_ && WallMs - LastKey_ < PauseMs()) {
        LastKey_ = WallMs;
        return;
    }
    Typing_ = true;
    StretchStart_ = LastKey_ = WallMs;
    Told_ = false;
}

bool TBreakNudge::Due(int64_t NowMs) {
    if (!Typing_) return false;
    const int64_t Quiet = NowMs - LastKey_;
    if (Quiet >= PauseMs()) {
        // The user has paused already: the stretch is over.
        Typing_ = false;
        return false;
    }
    if (!Settings_.Suggest || Told_ || Quiet < QuietMs) return false;
    if (LastKey_ - StretchStart_ < int64_t{Settings_.TypingMinutes} * 60000) return false;
    Told_ = true;
    return true;
}

}  // namespace clackwise::history
