// The user's display language on Windows ("de-DE"), which Windows itself
// speaks to them in.
#include <windows.h>

#include "i18n/SystemLanguage.h"

namespace clackwise {

std::string SystemLanguage() {
    wchar_t Name[LOCALE_NAME_MAX_LENGTH] = {};
    const LCID Locale = MAKELCID(GetUserDefaultUILanguage(), SORT_DEFAULT);
    if (LCIDToLocaleName(Locale, Name, LOCALE_NAME_MAX_LENGTH, 0) == 0) return {};
    // Locale names are plain ASCII.
    std::string Result;
    for (const wchar_t* At = Name; *At != L'\0'; ++At) Result += static_cast<char>(*At);
    return Result;
}

}  // namespace clackwise
