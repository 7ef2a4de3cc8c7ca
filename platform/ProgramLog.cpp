#include "platform/ProgramLog.h"

#include <cstdio>
#include <string>

namespace clackwise {

void LogLine(std::string_view Text) {
    std::string Line = "clackwise: ";
    Line.append(Text);
    Line += '\n';
    std::fwrite(Line.data(), 1, Line.size(), stderr);
    std::fflush(stderr);
}

}  // namespace clackwise
