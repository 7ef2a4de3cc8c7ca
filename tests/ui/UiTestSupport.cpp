#include "tests/ui/UiTestSupport.h"

#include "platform/MessageBox.h"

namespace clackwise::test {

TMessageLog::TMessageLog() {
    SetMessageBoxHandler(
        [this](const std::string& Text, const std::string& Caption, TMessageBoxIcon) {
            Messages.push_back({Text, Caption});
        });
}

TMessageLog::~TMessageLog() {
    SetMessageBoxHandler({});
}

std::vector<std::string> TMessageLog::Texts() const {
    std::vector<std::string> Result;
    for (const TShownMessage& M : Messages) Result.push_back(M.Text);
    return Result;
}

}  // namespace clackwise::test
