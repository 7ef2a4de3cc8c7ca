#include "platform/Guard.h"

#include <exception>

namespace clackwise {

std::string CurrentExceptionMessage() noexcept {
    try {
        try {
            throw;
        } catch (const std::exception& Error) {
            return Error.what();
        } catch (...) {
            return "Unknown error";
        }
    } catch (...) {
        return {};
    }
}

}  // namespace clackwise
