// The program's notes on standard error, where a failure that cannot reach
// a window is told: one line each, prefixed with the program's name
// ("clackwise: the history folder cannot be read"). Callers pass their own
// texts only, never a key.
#pragma once

#include <cstdio>
#include <string_view>

namespace clackwise {

// Writes "clackwise: <Text>" and a line end to standard error in one call,
// so that the lines of two threads never mix.
void LogLine(std::string_view Text);
// The same line to another stream (a console the program was started from).
void LogLineTo(std::FILE* Stream, std::string_view Text);

}  // namespace clackwise
