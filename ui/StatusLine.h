// The line `clackwise --status` prints for a status bar (docs/status-bar.md),
// from the figures a running Clackwise publishes, or from none when no
// Clackwise runs (what --follow prints then):
//   text  "287 chars/min", the 10-second rate ("" when none runs);
//   json  one JSON object on one line in the shape Waybar's custom modules
//         read: "text" as above, "tooltip" (the tray tip's lines and today's
//         totals), "class" ("typing" while the last minute holds a
//         keystroke, "idle", or "stopped" when none runs), and "percentage"
//         (the 10-second rate as a share of its maximum, 0 to 100).
#pragma once

#include <optional>
#include <string>

#include "platform/StatusFigures.h"

namespace clackwise {

enum class TStatusFormat { Text, Json };

// Without a line end.
std::string StatusLine(const std::optional<TStatusFigures>& Figures, TStatusFormat Format);

}  // namespace clackwise
