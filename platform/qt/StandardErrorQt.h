// What a message box or a notification shows, also on standard error, where
// it is all there is without a desktop.
#pragma once

#include <string>
#include <string_view>

#include "platform/ProgramLog.h"

namespace clackwise {

// "clackwise: <Caption>: <Text>", or "clackwise: <Text>" when the caption
// only names the program: every line carries one prefix.
inline void WriteToStandardError(std::string_view Caption, std::string_view Text) {
    const auto NamesTheProgram = [](std::string_view Name) {
        constexpr std::string_view Program = "clackwise";
        if (Name.size() != Program.size()) return false;
        for (std::size_t I = 0; I < Name.size(); ++I)
            if ((Name[I] | 0x20) != Program[I]) return false;
        return true;
    };
    if (Caption.empty() || NamesTheProgram(Caption)) {
        LogLine(Text);
        return;
    }
    std::string Line(Caption);
    Line += ": ";
    Line += Text;
    LogLine(Line);
}

}  // namespace clackwise
