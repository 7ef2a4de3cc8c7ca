// The nudge to pause: off until the user turns it on; then, after a stretch
// of typing of TypingMinutes with no pause of PauseMinutes, it asks for one
// notice, and only once the burst has been quiet for QuietMs, never while
// keys come. The next notice needs a pause of PauseMinutes and a new stretch
// of TypingMinutes. Nothing is enforced: it only says when to tell.
//
// Times are wall-clock milliseconds passed in; it reads no clock and keeps
// nothing of the keys but the times of the stretch's first and latest one.
//
// Its settings are kept per machine beside the history in
// "<folder>/breaks-<id>.ini" (history/HistoryFiles.h), section Breaks:
// Suggest (0 or 1, default 0), TypingMinutes (1..720, default 50) and
// PauseMinutes (1..240, default 5). A missing key, or a value that is no
// whole number in range, takes its default; a file that is a link, another
// user's or no plain file is not read and never written. Nothing here
// throws: a problem comes back as a notice in the user's language.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace clackwise::history {

struct TBreakSettings {
    static constexpr int32_t DefaultTypingMinutes = 50;
    static constexpr int32_t DefaultPauseMinutes = 5;
    static constexpr int32_t MaxTypingMinutes = 720;
    static constexpr int32_t MaxPauseMinutes = 240;

    bool Suggest = false;
    int32_t TypingMinutes = DefaultTypingMinutes;
    int32_t PauseMinutes = DefaultPauseMinutes;
};

// The settings in File; Notice gets what was wrong with it, or stays as it was.
TBreakSettings ReadBreakSettings(const std::filesystem::path& File, std::string& Notice);
// Keeps the tray item's choice in File (made private, with its folder);
// false, with the notice for the user, when it cannot.
bool WriteBreakChoice(const std::filesystem::path& File, bool Suggest, std::string& Notice);

class TBreakNudge {
  public:
    // How long the keys must have stopped before the notice may come.
    static constexpr int64_t QuietMs = 5000;

    void SetSettings(const TBreakSettings& Settings) { Settings_ = Settings; }
    const TBreakSettings& Settings() const { return Settings_; }
    void SetSuggest(bool On) { Settings_.Suggest = On; }

    // A counted keystroke at WallMs.
    void Keystroke(int64_t WallMs);
    // True exactly when the notice is to be shown now: on, a stretch long
    // enough, quiet for QuietMs but not yet for a pause, and not told yet.
    bool Due(int64_t NowMs);

  private:
    int64_t PauseMs() const { return int64_t{Settings_.PauseMinutes} * 60000; }

    TBreakSettings Settings_;
    bool Typing_ = false;  // a stretch is running
    int64_t StretchStart_ = 0;
    int64_t LastKey_ = 0;
    bool Told_ = false;
};

}  // namespace clackwise::history
