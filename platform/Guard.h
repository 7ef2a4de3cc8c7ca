// The guard every event handler runs in: whatever a handler throws is shown
// to the user (by the application object) and the program goes on.
#pragma once

#include <string>

namespace clackwise {

// The message of the error being handled: what() of a standard exception,
// a fixed text for anything else.
std::string CurrentExceptionMessage() noexcept;

// Shows the error being handled (call from inside a catch block): through
// the application object, or as a plain message box when there is none.
void HandleException() noexcept;

template <class F>
void Guarded(F&& Handler) noexcept {
    try {
        Handler();
    } catch (...) {
        HandleException();
    }
}

}  // namespace clackwise
