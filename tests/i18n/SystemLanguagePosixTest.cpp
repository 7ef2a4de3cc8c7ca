// The locale of messages on Linux: LC_ALL before LC_MESSAGES before LANG, an
// empty one as if unset.
#include <gtest/gtest.h>

#include <cstdlib>

#include "i18n/SystemLanguage.h"

namespace clackwise {
namespace {

TEST(SystemLanguage, TheFirstOfLcAllLcMessagesAndLangThatIsSetCounts) {
    const struct {
        const char* All;
        const char* Messages;
        const char* Lang;
        const char* Chosen;
    } Cases[] = {
        {"en_US.UTF-8", "de_DE.UTF-8", "de_DE.UTF-8", "en_US.UTF-8"},
        {nullptr, "en_GB.UTF-8", "de_DE.UTF-8", "en_GB.UTF-8"},
        {"", "", "en_US.UTF-8", "en_US.UTF-8"},
        {nullptr, nullptr, "C.UTF-8", "C.UTF-8"},
        {nullptr, nullptr, nullptr, ""},
    };
    for (const auto& Case : Cases) {
        for (auto [Name, Value] :
             {std::pair{"LC_ALL", Case.All}, std::pair{"LC_MESSAGES", Case.Messages},
              std::pair{"LANG", Case.Lang}}) {
            if (Value)
                setenv(Name, Value, 1);
            else
                unsetenv(Name);
        }
        EXPECT_EQ(SystemLanguage(), Case.Chosen);
    }
}

}  // namespace
}  // namespace clackwise
