// A modal message box with no owner window; the text also goes to standard
// error, so it is seen when there is no desktop to show it on.
#pragma once

#include <functional>
#include <string>

namespace clackwise {

enum class TMessageBoxIcon { Error, Warning, Information };

void MessageBox(const std::string& Text, const std::string& Caption, TMessageBoxIcon Icon);

// Tests replace the modal box with their own handler; an empty handler
// restores the real box.
using TMessageBoxHandler =
    std::function<void(const std::string& Text, const std::string& Caption, TMessageBoxIcon Icon)>;
void SetMessageBoxHandler(TMessageBoxHandler Handler);

}  // namespace clackwise
