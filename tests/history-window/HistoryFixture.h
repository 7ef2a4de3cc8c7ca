// Minute rows stated by their local date and clock, for the history tests,
// and waiting for a source that reads on a worker.
#pragma once

#include <chrono>
#include <stdexcept>
#include <thread>

#include "i18n/Translate.h"
#include "tests/support/MemoryHistorySource.h"
#include "ui/history/HistoryDates.h"
#include "ui/history/HistorySource.h"
#include "ui/history/HistoryWindowView.h"

namespace clackwise::test {

// A row at local Y-M-D h:m, at Offset minutes east of UTC.
inline TMinuteRecord At(int Y, int M, int D, int Hour, int Min, int Offset, int Chars, int B01 = 0,
                        int B10 = 0, int B60 = 0) {
    TMinuteRecord R;
    R.Start = (TUtcMinute{DayNumber(Y, M, D)} * 1440 + Hour * 60 + Min - Offset) * 60;
    R.UtcOffset = Offset;
    R.Chars = Chars;
    R.ActiveSeconds = Chars > 0 ? 30 : 0;
    R.Peak01 = B01 ? B01 : Chars * 2;
    R.Peak10 = B10 ? B10 : Chars + Chars / 2;
    R.Peak60 = B60 ? B60 : Chars;
    return R;
}

// A small fixed history around New Year 2025/26 on two machines: a streak
// from 29 December to 2 January, a gap, a long day, today 14 January 2026.
inline TDayNumber FixtureToday() {
    return DayNumber(2026, 1, 14);
}

inline void AddFixture(TMemoryHistorySource& S) {
    for (int D : {29, 30, 31}) {
        S.Add("buero", At(2025, 12, D, 9, 0, 60, 200 + D));
        S.Add("buero", At(2025, 12, D, 9, 1, 60, 100));
    }
    S.Add("buero", At(2026, 1, 1, 10, 0, 60, 50));
    S.Add("laptop", At(2026, 1, 2, 20, 30, 60, 120));
    // 5 January: both machines in the same minute, and the day of the bests.
    S.Add("buero", At(2026, 1, 5, 14, 5, 60, 400, 900, 520, 400));
    S.Add("laptop", At(2026, 1, 5, 14, 5, 60, 90, 300, 200, 90));
    S.Add("laptop", At(2026, 1, 5, 14, 6, 60, 300));
    for (int M = 0; M < 30; ++M) S.Add("buero", At(2026, 1, 12, 8, M, 60, 250));
    S.Add("buero", At(2026, 1, 14, 11, 0, 60, 80));
}

// What Ask() returns once the source has read it: asked again while it
// throws THistoryPending (every read ends within the source's limit).
template <typename F>
auto Answered(F Ask) -> decltype(Ask()) {
    const auto Until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (;;) {
        try {
            return Ask();
        } catch (const THistoryPending&) {
            if (std::chrono::steady_clock::now() > Until)
                throw std::runtime_error("the source never answered");
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
}

// A view over such a source, asked again until it waits for nothing.
inline void ReadThrough(THistoryWindowView& View) {
    Answered([&] {
        View.Resume();
        if (View.Waiting()) throw THistoryPending();
        return 0;
    });
}

// The texts in another language for as long as it lives; then German again,
// which every test expects.
class TLanguageFor {
  public:
    explicit TLanguageFor(const char* Locale) { SetLanguage(Locale); }
    ~TLanguageFor() { SetLanguage("de"); }
    TLanguageFor(const TLanguageFor&) = delete;
    TLanguageFor& operator=(const TLanguageFor&) = delete;
};

}  // namespace clackwise::test
