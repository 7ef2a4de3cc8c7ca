#include "platform/ProgramLog.h"

#include <string>

namespace clackwise {

void LogLine(std::string_view Text) {
    LogLineTo(stderr, Text);
}

void LogLineTo(std::FILE* Stream, std::string_view Text) {
    std::string Line = "clackwise: ";
    Line.append(Text);
    Line += '\n';
    std::fwrite(Line.data(), 1, Line.size(), Stream);
    std::fflush(Stream);
}

}  // namespace clackwise
