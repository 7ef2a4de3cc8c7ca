#include "bench/history-window/HistoryWindowBench.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "platform/Canvas.h"
#include "tests/support/SyntheticHistoryFile.h"
#include "ui/history/HistoryDates.h"
#include "ui/history/HistoryPalette.h"
#include "ui/history/HistoryReaderSource.h"
#include "ui/history/HistoryWindowView.h"

namespace clackwise {

namespace {

using Clock = std::chrono::steady_clock;

double MsSince(Clock::time_point Start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - Start).count();
}

// About 360 typed minutes a day over ten years: 1.3 million rows.
constexpr int Days = 3650;
constexpr int MinutesPerDay = 600;

}  // namespace

std::function<void()> TReadEnds::Callback() {
    return [this] {
        {
            const std::lock_guard Hold(Lock_);
            ++Count_;
        }
        Ended_.notify_all();
    };
}

void TReadEnds::Wait() {
    std::unique_lock Hold(Lock_);
    Ended_.wait(Hold, [&] { return Count_ > Seen_; });
    Seen_ = Count_;
}

TFreshHours::TFreshHours(const std::filesystem::path& Folder) : Folder_(Folder), Files_(Folder) {}

void TFreshHours::Fresh() {
    Hours_ = std::make_unique<THistoryReaderSource>(Folder_);
    Hours_->SetReadEnd(Opened_.Callback());
    ListMachines(*Hours_, Opened_);
    Hours_->SetReadEnd(ReadEnd_);
}

std::vector<TDayRecord> TFreshHours::Days(const std::string& Machine) {
    return Files_.Days(Machine);
}

THourSums TFreshHours::HourSums(TDayNumber From, TDayNumber To, const std::string& Machine) {
    return Hours_->HourSums(From, To, Machine);
}

std::vector<TMinuteRecord> TFreshHours::Minutes(TDayNumber Day, const std::string& Machine) {
    return Files_.Minutes(Day, Machine);
}

void TFreshHours::Release() {
    Files_.Release();
}

void TFreshHours::SetReadEnd(std::function<void()> ReadEnd) {
    ReadEnd_ = ReadEnd;
    Files_.SetReadEnd(ReadEnd);
    if (Hours_) Hours_->SetReadEnd(ReadEnd);
}

uint64_t TFreshHours::Revision() {
    return Files_.Revision() + (Hours_ ? Hours_->Revision() : 0);
}

void ListMachines(THistorySource& Source, TReadEnds& Ends) {
    for (;;) {
        try {
            Source.Machines();
            return;
        } catch (const THistoryPending&) {
            Ends.Wait();
        }
    }
}

void CompleteReads(THistoryWindowView& View, TReadEnds& Ends) {
    for (;;) {
        if (View.Waiting()) {
            Ends.Wait();
            View.Resume();
        } else if (View.ReadsPending()) {
            View.ContinueReading();
        } else {
            return;
        }
    }
}

double BestMs(int Runs, const std::function<void()>& Call) {
    double Best = 1e300;
    for (int I = 0; I < Runs; ++I) {
        const auto Start = Clock::now();
        Call();
        Best = std::min(Best, MsSince(Start));
    }
    return Best;
}

int RunHistoryWindowBench(const std::filesystem::path& Folder, const TCanvasFont& Font,
                          const std::function<long()>& ResidentKb) {
    const TDayNumber Today = LocalToday();
    if (!std::filesystem::exists(Folder)) {
        std::string Error;
        const auto Start = Clock::now();
        const int64_t Rows = WriteSyntheticHistory(Folder, "bench", Today - Days + 1, Today, 10,
                                                   MinutesPerDay, Error);
        if (Rows < 0) {
            std::fprintf(stderr, "history_window_bench: %s\n", Error.c_str());
            return 1;
        }
        std::printf("made %lld minute rows of %d days in %.1f s\n", static_cast<long long>(Rows),
                    Days, MsSince(Start) / 1000);
    }

    const long Before = ResidentKb();
    constexpr int W = THistoryWindowView::PreferredWidth, H = THistoryWindowView::PreferredHeight;
    TCanvas Canvas;
    // The first opening, with the files not yet open: what a user sees.
    const auto Start = Clock::now();
    TReadEnds Ends;
    THistoryReaderSource Source(Folder);
    Source.SetReadEnd(Ends.Callback());
    THistoryWindowView View(Source, Font);
    ListMachines(Source, Ends);
    View.Load(Today);
    CompleteReads(View, Ends);
    Canvas.Reset(W, H, palette::Background);
    View.Paint(Canvas);
    const double FirstOpen = MsSince(Start);
    size_t Rows = 0;
    for (const TDayRecord& D : View.Days()) Rows += D.Chars > 0;

    const double Open = BestMs(5, [&] {
        TReadEnds AgainEnds;
        THistoryReaderSource Again(Folder);
        Again.SetReadEnd(AgainEnds.Callback());
        THistoryWindowView Fresh(Again, Font);
        ListMachines(Again, AgainEnds);
        Fresh.Load(Today);
        CompleteReads(Fresh, AgainEnds);
        Canvas.Reset(W, H, palette::Background);
        Fresh.Paint(Canvas);
    });
    const double Paint = BestMs(5, [&] {
        Canvas.Reset(W, H, palette::Background);
        View.Paint(Canvas);
    });
    // Everything: its newest slice of hour sums and the paint at once, the
    // rest a slice per turn of the window's event loop (timed here back to
    // back, as the window does them while nothing else happens).
    auto T = Clock::now();
    View.SetRange(THistoryRange::Everything);
    while (View.Waiting()) {
        Ends.Wait();
        View.Resume();
    }
    Canvas.Reset(W, H, palette::Background);
    View.Paint(Canvas);
    const double Everything = MsSince(T);
    double Slice = 0;
    int Slices = 0;
    T = Clock::now();
    while (View.ReadsPending()) {
        const auto S = Clock::now();
        View.ContinueReading();
        while (View.Waiting()) {
            Ends.Wait();
            View.Resume();
        }
        Slice = std::max(Slice, MsSince(S));
        ++Slices;
    }
    Canvas.Reset(W, H, palette::Background);
    View.Paint(Canvas);
    const double EverythingRest = MsSince(T);
    // Slices already read are kept while the window is open.
    const double EverythingAgain = BestMs(3, [&] {
        View.SetRange(THistoryRange::FourWeeks);
        View.SetRange(THistoryRange::Everything);
        CompleteReads(View, Ends);
        Canvas.Reset(W, H, palette::Background);
        View.Paint(Canvas);
    });
    // Each range clicked, to its complete paint (every slice read back to
    // back), the best of 3.
    struct TRangeFigure {
        const char* Name;
        THistoryRange Range;
        double Ms = 0;
    };
    TRangeFigure Ranges[] = {{"4 weeks", THistoryRange::FourWeeks},
                             {"3 months", THistoryRange::ThreeMonths},
                             {"a year", THistoryRange::Year},
                             {"all time", THistoryRange::Everything}};
    {
        TReadEnds ClickEnds;
        TFreshHours Clicked(Folder);
        Clicked.SetReadEnd(ClickEnds.Callback());
        THistoryWindowView Window(Clicked, Font);
        Clicked.Fresh();
        ListMachines(Clicked, ClickEnds);
        Window.Load(Today);
        CompleteReads(Window, ClickEnds);
        for (TRangeFigure& R : Ranges) {
            R.Ms = 1e300;
            for (int Run = 0; Run < 3; ++Run) {
                // From another range, with nothing of this one read yet.
                Window.SetRange(R.Range == THistoryRange::FourWeeks ? THistoryRange::ThreeMonths
                                                                    : THistoryRange::FourWeeks);
                CompleteReads(Window, ClickEnds);
                Clicked.Fresh();
                const auto Click = Clock::now();
                Window.SetRange(R.Range);
                CompleteReads(Window, ClickEnds);
                Canvas.Reset(W, H, palette::Background);
                Window.Paint(Canvas);
                R.Ms = std::min(R.Ms, MsSince(Click));
            }
        }
    }
    View.SetFocus(true);
    const double Day = BestMs(5, [&] {
        View.Key(THistoryKey::Left);  // a week back: a working day
        View.Key(THistoryKey::Enter);
        CompleteReads(View, Ends);
        Canvas.Reset(W, H, palette::Background);
        View.Paint(Canvas);
    });
    const long After = ResidentKb();

    std::printf("\nhistory window, %zu typed days of synthetic history in %s\n", Rows,
                Folder.string().c_str());
    std::printf("| what | ms |\n|---|---|\n");
    std::printf("| open to first full paint, files not yet open (target <= 100) | %.1f |\n",
                FirstOpen);
    std::printf("| open to first full paint, best of 5 | %.1f |\n", Open);
    std::printf("| a repaint | %.2f |\n", Paint);
    std::printf("| switch the range to everything: its first paint | %.1f |\n", Everything);
    std::printf("| ... the other %d slices of its hour sums, the longest | %.1f |\n", Slices,
                Slice);
    std::printf("| ... all of them, to the complete paint | %.1f |\n", EverythingRest);
    std::printf("| back to 4 weeks and to everything again, complete | %.1f |\n", EverythingAgain);
    std::printf("| open one day, with its paint | %.2f |\n", Day);
    for (const TRangeFigure& R : Ranges)
        std::printf("| click %s to its complete paint, best of 3 (target <= 100) | %.1f |\n",
                    R.Name, R.Ms);
    std::printf("memory added by the open window: %ld KiB\n", After - Before);
    return 0;
}

}  // namespace clackwise
