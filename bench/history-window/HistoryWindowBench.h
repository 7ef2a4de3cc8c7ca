// The history window's figures on ten years of synthetic history: opening
// (reading the day rows and the range's hour sums) to the first full paint,
// switching the range to everything, opening a day, and the memory added.
// The same work on every platform, with that platform's font; each
// platform's main() gives the font and its way to read the memory in use.
#pragma once

#include <filesystem>
#include <functional>

namespace clackwise {

class TCanvasFont;

// Makes the history in Folder when it is missing (about 1.3 million minute
// rows), then prints the figures. Returns the process's exit code.
int RunHistoryWindowBench(const std::filesystem::path& Folder, const TCanvasFont& Font,
                          const std::function<long()>& ResidentKb);

// Milliseconds of a call, the best of Runs.
double BestMs(int Runs, const std::function<void()>& Call);

}  // namespace clackwise
