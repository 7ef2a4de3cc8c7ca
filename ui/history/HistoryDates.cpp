#include "ui/history/HistoryDates.h"

#include <cmath>
#include <cstdio>

#include "i18n/Translate.h"
#include "platform/WallClock.h"

namespace clackwise {

TDayNumber LocalToday() {
    const int64_t Now = FloorDiv(WallClockMs(), 1000);
    return history::LocalDay(Now, LocalUtcOffsetMinutes(Now));
}

int32_t LocalUtcOffset(TUtcMinute Minute) {
    return LocalUtcOffsetMinutes(Minute * 60);
}

namespace {

// What stands between groups of three digits: read from the translation of
// a sample number, so that a translator writes the number as it is written.
std::string_view GroupSeparator() {
    const std::string_view Sample = Tr("1.234.567");
    const size_t One = Sample.find('1'), Rest = Sample.find("234");
    if (One == std::string_view::npos || Rest == std::string_view::npos || Rest <= One) return ".";
    return Sample.substr(One + 1, Rest - One - 1);
}

}  // namespace

std::string FormatCount(int64_t Count) {
    const bool Negative = Count < 0;
    // Unsigned, so that the lowest value has a magnitude too.
    uint64_t Magnitude = Negative ? 0 - static_cast<uint64_t>(Count) : static_cast<uint64_t>(Count);
    const std::string_view Separator = GroupSeparator();
    std::string Digits;
    int Group = 0;
    do {
        if (Group == 3) {
            Digits.insert(0, Separator);
            Group = 0;
        }
        Digits.insert(Digits.begin(), static_cast<char>('0' + Magnitude % 10));
        Magnitude /= 10;
        ++Group;
    } while (Magnitude != 0);
    return Negative ? "-" + Digits : Digits;
}

std::string FormatDecimal(double Value) {
    const int64_t Tenths = std::llround(Value * 10.0);
    const int64_t Whole = Tenths / 10, Tenth = Tenths % 10 < 0 ? -(Tenths % 10) : Tenths % 10;
    std::string Text = Tenths < 0 && Whole == 0 ? "-0" : FormatCount(Whole);
    if (Tenth == 0) return Text;
    // The decimal mark is the one the grouping leaves free.
    return Text + (GroupSeparator() == "," ? "." : ",") + std::to_string(Tenth);
}

std::string FormatDateAs(TDayNumber Day, std::string_view Pattern) {
    const TCivilDate Date = CivilDate(Day);
    const auto Number = [](int Value, bool Padded) {
        const std::string Digits = std::to_string(Value);
        return Padded && Digits.size() < 2 ? "0" + Digits : Digits;
    };
    std::string Text;
    for (size_t I = 0; I < Pattern.size(); ++I) {
        if (Pattern[I] != '%' || I + 1 == Pattern.size()) {
            Text += Pattern[I];
            continue;
        }
        size_t At = I + 1;
        const bool Padded = Pattern[At] != '-';
        if (!Padded && At + 1 < Pattern.size()) ++At;
        switch (Pattern[At]) {
            case 'd':
                Text += Number(Date.Day, Padded);
                break;
            case 'm':
                Text += Number(Date.Month, Padded);
                break;
            case 'Y':
                Text += std::to_string(Date.Year);
                break;
            case 'b':
                Text += MonthShortName(Date.Month);
                break;
            case 'A':
                Text += WeekdayName(WeekdayOf(Day));
                break;
            case '%':
                Text += '%';
                break;
            default:  // not a directive: the text as it stands
                Text.append(Pattern.substr(I, At - I + 1));
                break;
        }
        I = At;
    }
    return Text;
}

// The patterns are marked so that xgettext does not take them for printf's.
std::string FormatDate(TDayNumber Day) {
    return FormatDateAs(Day, Tr(/* xgettext:no-c-format */ "%d.%m.%Y"));
}

std::string FormatLongDate(TDayNumber Day) {
    return FormatDateAs(Day, Tr(/* xgettext:no-c-format */ "%A, %d.%m.%Y"));
}

std::string FormatShortDate(TDayNumber Day) {
    return FormatDateAs(Day, Tr(/* xgettext:no-c-format */ "%-d.%-m."));
}

std::string FormatClock(TUtcMinute Minute, int32_t UtcOffset) {
    const int64_t Local = FloorMod(Minute + UtcOffset, 1440);
    char Text[16];
    std::snprintf(Text, sizeof Text, "%02d:%02d", static_cast<int>(Local / 60),
                  static_cast<int>(Local % 60));
    return Text;
}

std::string FormatDuration(int64_t Seconds) {
    if (Seconds < 60) return std::to_string(Seconds) + " s";
    const int64_t Minutes = Seconds / 60;
    if (Minutes < 60) return std::to_string(Minutes) + " min";
    return std::to_string(Minutes / 60) + " h " + std::to_string(Minutes % 60) + " min";
}

const char* WeekdayName(int Weekday) {
    static const char* const Names[] = {
        TrNoop("Sonntag"),    TrNoop("Montag"),  TrNoop("Dienstag"), TrNoop("Mittwoch"),
        TrNoop("Donnerstag"), TrNoop("Freitag"), TrNoop("Samstag")};
    return Tr(Names[FloorMod(Weekday, 7)]);
}

const char* WeekdayShortName(int Weekday) {
    static const char* const Names[] = {TrNoop("So"), TrNoop("Mo"), TrNoop("Di"), TrNoop("Mi"),
                                        TrNoop("Do"), TrNoop("Fr"), TrNoop("Sa")};
    return Tr(Names[FloorMod(Weekday, 7)]);
}

const char* MonthShortName(int Month) {
    static const char* const Names[] = {TrNoop("Jan"), TrNoop("Feb"), TrNoop("Mär"), TrNoop("Apr"),
                                        TrNoop("Mai"), TrNoop("Jun"), TrNoop("Jul"), TrNoop("Aug"),
                                        TrNoop("Sep"), TrNoop("Okt"), TrNoop("Nov"), TrNoop("Dez")};
    return Tr(Names[FloorMod(Month - 1, 12)]);
}

}  // namespace clackwise
