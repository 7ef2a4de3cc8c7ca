// What the application object does with an error that escapes a handler on
// Windows: a message box titled with the program's name, and the program
// goes on.
#include "platform/Guard.h"
#include "platform/MessageBox.h"
#include "platform/ProgramLog.h"

namespace clackwise {

void HandleException() noexcept {
    try {
        MessageBox(CurrentExceptionMessage(), "Clackwise", TMessageBoxIcon::Error);
    } catch (...) {
        LogLine("an error occurred while showing an error");
    }
}

}  // namespace clackwise
