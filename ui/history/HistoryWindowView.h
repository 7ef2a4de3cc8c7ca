// The "Verlauf" window's content, drawn on the portable canvas: the year
// calendar, weekday x hour, daily totals with their 7-day mean, the best
// rates per day, the personal bests and one opened day's minutes. It owns
// the selection and the hover, turns keys, clicks and the wheel into them,
// and names the selected or pointed-at item's exact numbers as text. The
// window that hosts it only forwards input and shows the canvas; it reads
// the source only in Load(), on a change of machine or range, and when a day
// is opened, never on its own. A source still reading (THistoryPending)
// leaves the part it is for saying so, never with figures of before; the
// host calls Resume() when the source says a read ended.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/Canvas.h"
#include "ui/history/HistoryLayout.h"
#include "ui/history/HistorySource.h"

namespace clackwise {

class TCanvasFont;

enum class THistoryKey { Left, Right, Up, Down, PageUp, PageDown, Home, End, Enter, Tab, BackTab };
enum class THistoryPanel { Calendar, Hours, Totals, Speed, Day };

struct TViewRect {
    int X = 0, Y = 0, W = 0, H = 0;
    bool Contains(int Px, int Py) const { return Px >= X && Px < X + W && Py >= Y && Py < Y + H; }
};

class THistoryWindowView {
  public:
    // The size the window offers the view at first, in pixels.
    static constexpr int PreferredWidth = 780;
    static constexpr int PreferredHeight = 730;

    THistoryWindowView(THistorySource& Source, const TCanvasFont& Font);

    // Reads the day rows and the range's hour sums again; Today is the local
    // date now. Keeps the year and selection where they still make sense.
    void Load(TDayNumber Today);
    // "" for every machine combined; reloads once loaded.
    void SetMachine(const std::string& Machine);
    const std::string& Machine() const { return Machine_; }
    // Reads the new range's hour sums: up to a year at once, a longer range
    // (everything, over years) its newest slice now and the rest through
    // ContinueReading().
    void SetRange(THistoryRange Range);
    // Whether hour sums of the range are still to be read; the host then
    // calls ContinueReading() from its event loop, one slice a call, while
    // the window is open. It returns whether the view changed.
    bool ReadsPending() const;
    bool ContinueReading();
    // Whether the view waits for its source to read something; Resume()
    // asks again (everything, when the source took answers back), keeping
    // the year, range, selection and opened day.
    bool Waiting() const { return WaitsLoad_ || WaitsHours_ || WaitsDay_; }
    bool Resume();
    // A year's hour rows are one small read; a file of the previous schema
    // sums a year of minute rows in a few hundred milliseconds.
    static constexpr int HourSliceDays = 366;
    THistoryRange Range() const { return Range_; }
    // Whether recording is on: with no history the view then says that it
    // is waiting for typing, else that recording has to be turned on.
    void SetRecording(bool On) { Recording_ = On; }

    // Lays the view out for a canvas of that size (Paint does it too).
    void Resize(int Width, int Height);
    // Draws everything onto a canvas that has been reset to black.
    void Paint(TCanvas& Canvas);

    // Input. Each returns whether the view changed and wants a repaint.
    // Tab and BackTab move between the panels and return false at the ends,
    // where the focus leaves the view.
    bool Key(THistoryKey Key);
    void SetFocus(bool HasFocus, bool FromEnd = false);
    // Whether Tab (or BackTab) would stay inside the view.
    bool TabStaysInside(bool Back) const;
    bool MouseMove(int X, int Y);
    bool MouseLeave();
    bool Click(int X, int Y);
    // Steps > 0: the wheel turned away from the user, the year before.
    bool Wheel(int Steps);

    // The numbers of the item under the mouse, else of the selection, else
    // what the keys do.
    std::string StatusText() const;
    // With no history (or after a read failed) the view is one sentence.
    bool ShowsSentence() const { return Days_.empty() || !Error_.empty() || WaitsLoad_; }
    std::string Sentence() const;
    // The files that could not be read, each by name with its cause, as the
    // line above the status line says them ("" when every file was read).
    std::string ProblemsText() const;
    bool OffersRecording() const { return !Recording_ && Error_.empty() && !WaitsLoad_; }

    int Year() const { return Year_; }
    THistoryPanel FocusPanel() const { return Panel_; }
    bool HasFocus() const { return HasFocus_; }
    TDayNumber SelectedDay() const { return SelectedDay_; }
    std::optional<TDayNumber> OpenDay() const { return OpenDay_; }
    const TPersonalBests& Bests() const { return Bests_; }
    const std::vector<THistoryDay>& Days() const { return Days_; }
    // Where things lie in the current layout (tests, hosts' tooltips).
    TViewRect PanelRect(THistoryPanel Panel) const;
    TViewRect CalendarCellRect(TDayNumber Day) const;
    TViewRect HourCellRect(int Weekday, int Hour) const;
    // The status line's box, where StatusText() is drawn.
    TViewRect StatusRect() const { return L_.Status; }

  private:
    struct TLayout {
        int Width = 0, Height = 0, Line = 0;
        TViewRect Header, Calendar, HoursTitle, Hours, Bests, TotalsTitle, Totals, SpeedTitle,
            Speed, DayTitle, Day, Problems, Status;
        int CalLeft = 0, CalTop = 0, CalPitch = 13, CalCell = 11;
        int HourLeft = 0, HourTop = 0, HourPitchX = 14, HourPitchY = 12;
        int Gutter = 0;
    };
    struct THit {
        THistoryPanel Panel = THistoryPanel::Calendar;
        int64_t Item = 0;  // day number, weekday*24+hour, or minute index
    };

    void ReadRange();
    bool ReadHourSlice();
    void ReadHours();
    void SelectBusiestMinute();
    std::string HoursRangeName() const;
    void OpenSelectedDay(TDayNumber Day);
    void ReadDay(TDayNumber Day);
    void Select(TDayNumber Day);
    void ShowYear(int Year);
    std::optional<THit> HitAt(int X, int Y) const;
    std::string ItemText(const THit& Hit) const;
    std::vector<THistoryPanel> Panels() const;
    const THistoryDay* DayRow(TDayNumber Day) const;

    void PaintSentence(TCanvas& Canvas) const;
    void PaintCalendar(TCanvas& Canvas) const;
    void PaintHours(TCanvas& Canvas) const;
    void PaintBests(TCanvas& Canvas) const;
    void PaintTotals(TCanvas& Canvas) const;
    void PaintSpeed(TCanvas& Canvas) const;
    void PaintDay(TCanvas& Canvas) const;
    void PaintRangeAxis(TCanvas& Canvas, const TViewRect& Plot) const;
    void PaintFocus(TCanvas& Canvas, THistoryPanel Panel, const TViewRect& Rect) const;

    THistorySource& Source_;
    const TCanvasFont& Font_;
    TLayout L_;

    std::string Machine_;
    THistoryRange Range_ = THistoryRange::FourWeeks;
    bool Recording_ = true;
    std::string Error_;
    // What waits for the source: the day rows (the whole view), the range's
    // hour sums, the opened day's minutes.
    bool WaitsLoad_ = false, WaitsHours_ = false, WaitsDay_ = false;
    uint64_t Revision_ = 0;  // the source's, when the day rows were asked for
    std::vector<std::string> Problems_;

    TDayNumber Today_ = 0;
    std::vector<THistoryDay> Days_;
    TPersonalBests Bests_;
    TDayRange RangeDays_;
    TDailySeries Series_;
    THourSums Hours_;
    TDayNumber HoursFrom_ = 0;  // Hours_ holds the days from here to the range's end
    std::optional<TDayNumber> OpenDay_;
    std::vector<THistoryMinute> DayMinutes_;
    TDayAxis DayAxis_;
    std::vector<THourTick> DayTicks_;

    int Year_ = 1970;
    TCalendarYear Calendar_;
    THistoryPanel Panel_ = THistoryPanel::Calendar;
    bool HasFocus_ = false;
    TDayNumber SelectedDay_ = 0;
    int HourCell_ = 0;
    TDayNumber RangeDay_ = 0;
    int MinuteIndex_ = 0;
    std::optional<THit> Hover_;
};

}  // namespace clackwise
