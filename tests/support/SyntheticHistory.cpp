#include "tests/support/SyntheticHistory.h"

#include <algorithm>
#include <random>

#include "ui/history/HistoryDates.h"

namespace clackwise {
namespace {

TDayNumber LastSunday(int Year, int Month) {
    const TDayNumber Last = DayNumber(Year, Month + 1, 1) - 1;
    return Last - WeekdayOf(Last);
}

}  // namespace

int32_t CentralEuropeanOffset(TUtcMinute Minute) {
    const int Year = CivilDate(static_cast<TDayNumber>(FloorDiv(Minute, 1440))).Year;
    const TUtcMinute Summer = TUtcMinute{LastSunday(Year, 3)} * 1440 + 60;
    const TUtcMinute Winter = TUtcMinute{LastSunday(Year, 10)} * 1440 + 60;
    return Minute >= Summer && Minute < Winter ? 120 : 60;
}

void GenerateHistory(TDayNumber From, TDayNumber To, uint32_t Seed, int MinutesPerDay,
                     const std::function<void(const TMinuteRecord&)>& Row) {
    std::mt19937 Rng(Seed);
    std::uniform_real_distribution<double> Unit(0.0, 1.0);
    for (TDayNumber Day = From; Day <= To; ++Day) {
        const int Weekday = WeekdayOf(Day);
        const bool Weekend = Weekday == 0 || Weekday == 6;
        // Days off: a few at random, more at weekends.
        if (Unit(Rng) < (Weekend ? 0.5 : 0.08)) continue;
        const double Years = (Day - From) / 365.0;
        // A typist who gets a little faster every year, with good and bad days.
        const double Pace = (190.0 + 12.0 * Years) * (0.8 + 0.4 * Unit(Rng));
        const int Minutes =
            static_cast<int>(MinutesPerDay * (Weekend ? 0.4 : 1.0) * (0.6 + 0.8 * Unit(Rng)));
        // Sessions of typing from the morning on, lunch at noon, until the
        // day's minutes are typed.
        int Done = 0;
        int Clock = 8 * 60 + static_cast<int>(Unit(Rng) * 60);
        while (Done < Minutes && Clock < 23 * 60 + 30) {
            const int Session = std::min(Minutes - Done, 5 + static_cast<int>(Unit(Rng) * 40));
            for (int M = 0; M < Session && Clock < 24 * 60; ++M, ++Clock) {
                const TUtcMinute Guess = TUtcMinute{Day} * 1440 + Clock - 60;
                const int32_t Offset = CentralEuropeanOffset(Guess);
                const double Active = 20 + Unit(Rng) * 40;  // seconds with keystrokes
                const int Chars = static_cast<int>(Pace * Active / 60.0);
                TMinuteRecord R;
                R.Start = (TUtcMinute{Day} * 1440 + Clock - Offset) * 60;
                R.UtcOffset = Offset;
                R.Chars = Chars;
                R.ActiveSeconds = static_cast<int32_t>(Active);
                R.Peak60 = Chars;
                R.Peak10 = static_cast<int32_t>(Pace * (1.1 + 0.4 * Unit(Rng)));
                R.Peak01 = static_cast<int32_t>(R.Peak10 * (1.2 + 0.6 * Unit(Rng)));
                Row(R);
            }
            Done += Session;
            Clock += 5 + static_cast<int>(Unit(Rng) * 25);
            if (Clock >= 12 * 60 && Clock < 13 * 60) Clock = 13 * 60;  // lunch
        }
    }
}

}  // namespace clackwise
