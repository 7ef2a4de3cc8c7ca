// The program's texts in the user's language. The German texts written in
// the source are the program's own and its default: German locales, "C" and
// every language without a catalogue get them, and so does any text a
// catalogue lacks. A catalogue is a gettext file po/<language>.po (msgid the
// German text) compiled into the program at build time, so no build needs a
// translation library or files beside the program.
//
// The language is chosen once, on first use: CLACKWISE_LANGUAGE if it is set
// (a locale name such as "en", "en_GB" or "de"), else the system's (on Linux
// LC_ALL, LC_MESSAGES, LANG; on Windows the user's display language).
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace clackwise {

// The text in the chosen language, or German itself. The result lives as long
// as the program.
const char* Tr(const char* German);

// Marks a German text for the catalogues where it is written down (a table of
// captions) and translated later, where it is shown, with Tr.
constexpr const char* TrNoop(const char* German) {
    return German;
}

// Tr(German) with its "%s" replaced by Argument, which is never read as a
// format. With a list, each "%s" in turn by the next argument (a translation
// keeps their order).
std::string TrFormat(const char* German, std::string_view Argument);
std::string TrFormat(const char* German, std::initializer_list<std::string_view> Arguments);

// Chooses the catalogue for a locale name ("en_US.UTF-8", "en-GB", "C"):
// the language with its region if there is a catalogue for that, else the
// language alone. German, and false, when there is none.
bool SetLanguage(std::string_view Locale);

// The chosen catalogue's language ("en"), or "de" for the program's own texts.
std::string CurrentLanguage();

// The languages that have a catalogue built in.
std::vector<std::string> Languages();

}  // namespace clackwise
