#include "keyhelper/Log.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace clackwise::keyhelper {

namespace {

// One write per line, so lines of several daemons in one journal stay whole.
void Print(int Error, const char* Format, va_list Args) {
    char Line[512];
    errno = Error;  // for "%m"
    std::vsnprintf(Line, sizeof Line, Format, Args);
    std::fprintf(stderr, "clackwise-keyhelper: %s\n", Line);
}

}  // namespace

int LogErrorErrno(int Error, const char* Format, ...) {
    const int Positive = Error == 0 ? EIO : std::abs(Error);
    va_list Args;
    va_start(Args, Format);
    Print(Positive, Format, Args);
    va_end(Args);
    return -Positive;
}

int LogError(const char* Format, ...) {
    va_list Args;
    va_start(Args, Format);
    Print(EINVAL, Format, Args);
    va_end(Args);
    return -EINVAL;
}

void LogInfo(const char* Format, ...) {
    va_list Args;
    va_start(Args, Format);
    Print(0, Format, Args);
    va_end(Args);
}

}  // namespace clackwise::keyhelper
