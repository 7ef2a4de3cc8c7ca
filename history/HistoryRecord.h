// The records of the typing history, and the calendar arithmetic they use.
// Everything is an integer: counts, seconds, rates in characters per minute,
// and times as Unix seconds (UTC). Nothing here can hold a key or a text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace clackwise::history {

// The schema version written to the file's user_version; a file with a
// higher one is from a newer Clackwise and is never written. Version 2 added
// the hour table and the corrections columns; a file of version 1 is
// migrated by its writer and read by a reader as it is (no corrections).
inline constexpr int64_t SchemaVersion = 2;
inline constexpr int64_t PreviousSchemaVersion = 1;

// One minute of typing, or after folding one local hour (Span 60).
struct TMinuteRecord {
    int64_t Start = 0;          // UTC Unix seconds, a multiple of 60
    int32_t UtcOffset = 0;      // local offset then, minutes east of UTC
    int32_t Span = 1;           // minutes covered: 1, or 60 for a folded hour
    int64_t Chars = 0;          // characters counted, as the meter counts them
    int64_t ActiveSeconds = 0;  // seconds with at least one counted keystroke
    int32_t Peak01 = 0;         // highest 1-second rate the sampler saw in it
    int32_t Peak10 = 0;
    int32_t Peak60 = 0;
    // Of Chars, the presses of an erase key (Backspace, Delete): a count,
    // never which key or what it erased.
    int64_t Corrections = 0;

    bool operator==(const TMinuteRecord&) const = default;
};

// One local day: the sums and highest rates of its minutes, with the start
// (UTC Unix seconds) of the minute each peak was seen in. The local offset
// then is not a column of the day row: a reader takes it from the row of
// that minute (or of the folded hour that holds it), and leaves it empty
// where there is no such row.
struct TDayRecord {
    int32_t Day = 0;  // local date as days since 1970-01-01
    int64_t Chars = 0;
    int64_t ActiveSeconds = 0;
    int32_t Peak01 = 0;
    int64_t Peak01At = 0;
    int32_t Peak10 = 0;
    int64_t Peak10At = 0;
    int32_t Peak60 = 0;
    int64_t Peak60At = 0;
    int64_t Corrections = 0;
    std::optional<int32_t> Peak01Offset = {}, Peak10Offset = {}, Peak60Offset = {};

    bool operator==(const TDayRecord&) const = default;
};

// The days a person can have typed on: 1970-01-01 to 2999-12-31. A row
// outside them (a clock gone wild, a file made up) is a problem, never a
// day to count or to loop to.
inline constexpr int32_t FirstHistoryDay = 0;
inline constexpr int32_t LastHistoryDay = 376199;
inline constexpr int64_t FirstHistorySecond = int64_t{FirstHistoryDay} * 86400;
inline constexpr int64_t EndHistorySecond = (int64_t{LastHistoryDay} + 1) * 86400;
// The highest rate a row may hold (chars/min): far above any typist, low
// enough that sums of years never overflow.
inline constexpr int64_t MaxHistoryRate = 1000000;

// Whether a minute row (as read or about to be written) is one the history
// could have written: a minute start in range, one or sixty minutes, an
// offset of at most a day, no negative count, no more active seconds than
// its minutes have, no more corrections than characters.
bool IsPlausible(const TMinuteRecord& Minute);

// The one rule for combining two rows of the same minute or day (several
// machines, a minute met again): counts and active seconds add (at most
// the span's seconds), peaks take the higher, with the earlier time on a tie.
void AddInto(TMinuteRecord& Into, const TMinuteRecord& Minute);
void AddInto(TDayRecord& Into, const TDayRecord& Day);

// Floor division, for times before 1970 and negative offsets alike.
constexpr int64_t FloorDiv(int64_t A, int64_t B) {
    return A / B - ((A % B != 0) && ((A < 0) != (B < 0)));
}
// Its remainder, with the sign of b.
constexpr int64_t FloorMod(int64_t A, int64_t B) {
    return A - FloorDiv(A, B) * B;
}

// The local day of a UTC time at the given offset.
constexpr int32_t LocalDay(int64_t UnixSeconds, int32_t UtcOffsetMinutes) {
    return static_cast<int32_t>(FloorDiv(UnixSeconds + int64_t{UtcOffsetMinutes} * 60, 86400));
}

// The one calendar of the program, the history window's too: the proleptic
// Gregorian calendar on day numbers (days since 1970-01-01).
struct TCivilDate {
    int32_t Year = 1970;
    int32_t Month = 1;  // 1..12
    int32_t Day = 1;    // 1..31
};
TCivilDate CivilFromDays(int32_t Days);
int32_t DaysFromCivil(int32_t Year, int32_t Month, int32_t Day);
// 0 Sunday .. 6 Saturday.
int32_t Weekday(int32_t Days);
constexpr bool IsLeapYear(int32_t Year) {
    return Year % 4 == 0 && (Year % 100 != 0 || Year % 400 == 0);
}

// "2026-12-22"
std::string IsoDate(int32_t Days);
// Local time with its offset: "2026-12-22T14:03:00+01:00".
std::string IsoLocalTime(int64_t UnixSeconds, int32_t UtcOffsetMinutes);

}  // namespace clackwise::history
