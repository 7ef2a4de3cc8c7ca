// One panel of the history window: the calendar, weekday x hour, the bests,
// a plot. A panel lays itself out in the room the view gives it, draws the
// view's shared state there, says which of its items lies under a point and
// what that item's numbers are, and moves its selection by the steps its
// key table names. The view places the panels (its own table), keeps the
// focus and the status line, and does all reading.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "platform/Canvas.h"
#include "ui/history/HistoryViewState.h"

namespace clackwise {

enum class THistoryKey { Left, Right, Up, Down, PageUp, PageDown, Home, End, Enter, Tab, BackTab };

struct TViewRect {
    int X = 0, Y = 0, W = 0, H = 0;
    bool Contains(int Px, int Py) const { return Px >= X && Px < X + W && Py >= Y && Py < Y + H; }
};

// What every panel's layout shares: the window's size, the line height, the
// width of the weekday names left of a heatmap, and of a plot's scale.
struct TPanelMetrics {
    int Width = 0, Height = 0, Line = 0;
    int DayLabel = 0;
    int Gutter = 0;
};

// The room a panel is laid out in: its left edge, its top and its width,
// and, for a panel that shares the height left over with others, its share.
struct TPanelRoom {
    int X = 0, Y = 0, W = 0;
    int Share = 0;
};

// The height a panel takes: Fixed alone, or, when it shares what is left
// over, Fixed (its titles and labels) and a share.
struct TPanelHeight {
    int Fixed = 0;
    bool Shares = false;
};

// What a key does in a panel: a step of its selection (Amount items, or
// rows where it has them, or years), to its first or last item, or open
// the selected day.
enum class TPanelAction { Step, StepRow, StepYear, First, Last, Open };
struct TPanelKey {
    THistoryKey Key;
    TPanelAction Action;
    int Amount = 0;
};

// What a key or a click did: nothing (not the panel's), moved the
// selection, and perhaps asks for a day to be opened.
struct TPanelMove {
    bool Moved = false;
    std::optional<TDayNumber> Open;
};

class THistoryPanelView {
  public:
    THistoryPanelView(THistoryPanel Id, THistoryViewState& State) : Id_(Id), S_(State) {}
    virtual ~THistoryPanelView() = default;
    THistoryPanelView(const THistoryPanelView&) = delete;
    THistoryPanelView& operator=(const THistoryPanelView&) = delete;

    THistoryPanel Id() const { return Id_; }
    // Whether Tab stops at it now.
    virtual bool Focusable() const { return true; }

    // The height it takes, where the view lets panels share what is left.
    virtual TPanelHeight Height(const TPanelMetrics& /*M*/) const { return {}; }
    // Lays the panel out; returns the height it took from Room.Y down.
    virtual int Layout(const TPanelMetrics& Metrics, const TPanelRoom& Room) = 0;
    // The box that its focus frame surrounds and the pointer picks from.
    virtual TViewRect Rect() const = 0;
    // The width it took from the room's left edge (what stands beside it
    // starts further right).
    virtual int UsedWidth() const { return Rect().W; }

    virtual void Paint(TCanvas& Canvas) const = 0;

    // The item under a point, if any (a day number, weekday * 24 + hour, a
    // minute's index), the item selected now, and the item's numbers.
    virtual std::optional<int64_t> HitAt(int /*X*/, int /*Y*/) const { return std::nullopt; }
    virtual int64_t Selected() const { return 0; }
    virtual std::string ItemText(int64_t /*Item*/) const { return {}; }

    // The keys that move its selection, and the moves themselves.
    virtual std::span<const TPanelKey> Keys() const { return {}; }
    virtual TPanelMove Act(TPanelAction /*Action*/, int /*Amount*/) { return {}; }
    // A click on an item.
    virtual TPanelMove Choose(int64_t /*Item*/) { return {}; }

  protected:
    const THistoryPanel Id_;
    THistoryViewState& S_;
};

}  // namespace clackwise
