// The "Verlauf" window's content, drawn on the portable canvas: the
// calendar (the 12 months ending today, or a calendar year: Page Up goes
// from the one to the other), weekday x hour, each heatmap with its legend,
// daily totals with their 7-day mean, the best rates per day, the personal
// bests and one opened day's minutes. It owns the selection and the hover,
// turns keys, clicks and the wheel into them, and names the selected or
// pointed-at item's exact numbers as text. The window that hosts it only
// forwards input and shows the canvas; it reads the source only in Load(),
// on a change of machine or range, and when a day is opened, never on its
// own. A source still reading (THistoryPending) leaves the part it is for
// saying so, never with figures of before; the host calls Resume() when the
// source says a read ended.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "platform/Canvas.h"
#include "ui/history/BestsPanel.h"
#include "ui/history/CalendarPanel.h"
#include "ui/history/DayPanel.h"
#include "ui/history/HistoryLayout.h"
#include "ui/history/HistoryPanel.h"
#include "ui/history/HistorySource.h"
#include "ui/history/HistoryViewState.h"
#include "ui/history/HoursPanel.h"
#include "ui/history/SpeedPanel.h"
#include "ui/history/TotalsPanel.h"
#include "ui/history/TrendPanel.h"

namespace clackwise {

class TCanvasFont;

class THistoryWindowView {
  public:
    // The size the window offers the view at first, in pixels.
    static constexpr int PreferredWidth = 780;
    static constexpr int PreferredHeight = 730;

    THistoryWindowView(THistorySource& Source, const TCanvasFont& Font);
    THistoryWindowView(const THistoryWindowView&) = delete;
    THistoryWindowView& operator=(const THistoryWindowView&) = delete;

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
    bool ReadsPending() const { return S_.ReadsPending(); }
    bool ContinueReading();
    // Whether the view waits for its source to read something; Resume()
    // asks again (everything, when the source took answers back), keeping
    // the year, range, selection and opened day.
    bool Waiting() const { return S_.WaitsLoad || S_.WaitsHours || S_.WaitsDay; }
    bool Resume();
    // A year's hour rows are one small read; a file of the previous schema
    // sums a year of minute rows in a few hundred milliseconds.
    static constexpr int HourSliceDays = 366;
    THistoryRange Range() const { return S_.Range; }
    // Whether recording is on: with no history the view then says that it
    // is waiting for typing, else that recording has to be turned on.
    void SetRecording(bool On) { S_.Recording = On; }

    // Every speed shown in characters or in words per minute.
    void SetSpeedUnit(TSpeedUnit Unit) { S_.Unit = Unit; }
    TSpeedUnit SpeedUnit() const { return S_.Unit; }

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
    bool ShowsSentence() const { return S_.ShowsSentence(); }
    std::string Sentence() const;
    // The files that could not be read, each by name with its cause, as the
    // line above the status line says them ("" when every file was read).
    std::string ProblemsText() const;
    bool OffersRecording() const { return !S_.Recording && S_.Error.empty() && !S_.WaitsLoad; }

    // The calendar year shown, or, with the 12 months ending today, today's.
    int Year() const { return S_.Year; }
    bool ShowsCalendarYear() const { return S_.YearMode; }
    THistoryPanel FocusPanel() const { return S_.Panel; }
    bool HasFocus() const { return S_.HasFocus; }
    TDayNumber SelectedDay() const { return S_.SelectedDay; }
    std::optional<TDayNumber> OpenDay() const { return S_.OpenDay; }
    const TPersonalBests& Bests() const { return S_.Bests; }
    const std::vector<TDayRecord>& Days() const { return S_.Days; }
    // Where things lie in the current layout (tests, hosts' tooltips).
    TViewRect PanelRect(THistoryPanel Panel) const;
    TViewRect CalendarCellRect(TDayNumber Day) const { return Calendar_.CellRect(Day); }
    TViewRect HourCellRect(int Row, int Hour) const { return Hours_.CellRect(Row, Hour); }
    // The status line's box, where StatusText() is drawn.
    TViewRect StatusRect() const { return L_.Status; }

  private:
    // Load() again for what changed in the source, keeping what is shown
    // until the new figures are read.
    void Refresh();
    struct TLayout {
        int Width = 0, Height = 0, Line = 0;
        TViewRect Problems, Status;
        // Whether the opened day's plot has its room (else the plots above
        // share it, and the day's line only says how to open one).
        bool DayPlot = false;
    };
    struct THit {
        THistoryPanel Panel = THistoryPanel::Calendar;
        int64_t Item = 0;
    };
    // How a panel is placed: below the ones before, beside the one before
    // (sharing its top), or below with a share of the height the panels
    // above and the status lines leave.
    enum class TPlace { Below, Beside, Share };
    struct TPlacement {
        THistoryPanelView* Panel;
        TPlace Place;
    };

    void ReadRange();
    bool ReadHourSlice();
    void ReadHours();
    void SelectBusiestMinute();
    void OpenSelectedDay(TDayNumber Day);
    void ReadDay(TDayNumber Day);
    bool Apply(const TPanelMove& Move);
    std::optional<THit> HitAt(int X, int Y) const;
    // The panels Tab stops at, in order.
    std::vector<THistoryPanelView*> TabOrder() const;
    THistoryPanelView* PanelOf(THistoryPanel Panel) const;
    void PaintSentence(TCanvas& Canvas) const;

    THistorySource& Source_;
    THistoryViewState S_;
    TLayout L_;
    std::string Machine_;
    uint64_t Revision_ = 0;  // the source's, when the day rows were asked for
    // A reload after a change waits for the source while the figures read
    // before stay shown.
    bool Refreshing_ = false;
    std::vector<std::string> Problems_;
    std::optional<THit> Hover_;

    TCalendarPanel Calendar_{S_};
    THoursPanel Hours_{S_};
    TBestsPanel Bests_{S_};
    TTotalsPanel Totals_{S_};
    TSpeedPanel Speed_{S_};
    TTrendPanel Trend_{S_};
    TDayPanel Day_{S_};
    // The panels in the order they are laid out, drawn, pointed at and
    // tabbed through.
    const std::array<TPlacement, 7> Placements_{{{&Calendar_, TPlace::Below},
                                                 {&Hours_, TPlace::Below},
                                                 {&Bests_, TPlace::Beside},
                                                 {&Totals_, TPlace::Share},
                                                 {&Speed_, TPlace::Share},
                                                 {&Trend_, TPlace::Share},
                                                 {&Day_, TPlace::Share}}};
};

}  // namespace clackwise
