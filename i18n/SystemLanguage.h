// The language the user's system asks programs to speak, as a locale name
// ("en_US.UTF-8", "de-DE"); empty when it names none. Each platform defines it.
#pragma once

#include <string>

namespace clackwise {

std::string SystemLanguage();

}  // namespace clackwise
