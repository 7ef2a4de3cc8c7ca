// The locale of messages on POSIX systems: the first of LC_ALL, LC_MESSAGES
// and LANG that is set and not empty, as setlocale() picks it.
#include <cstdlib>

#include "i18n/SystemLanguage.h"

namespace clackwise {

std::string SystemLanguage() {
    for (const char* Name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* Value = std::getenv(Name);
        if (Value != nullptr && Value[0] != '\0') return Value;
    }
    return {};
}

}  // namespace clackwise
