// What a loaded library is on every platform: one handle, freed when the
// object goes, that moves but is never copied.
#include "platform/DynamicLibrary.h"

#include <utility>

namespace clackwise {

TDynamicLibrary::~TDynamicLibrary() {
    FreeLibrary();
}

TDynamicLibrary::TDynamicLibrary(TDynamicLibrary&& Other) noexcept
    : Handle_(std::exchange(Other.Handle_, nullptr)), Error_(std::move(Other.Error_)) {}

TDynamicLibrary& TDynamicLibrary::operator=(TDynamicLibrary&& Other) noexcept {
    if (this != &Other) {
        FreeLibrary();
        Handle_ = std::exchange(Other.Handle_, nullptr);
        Error_ = std::move(Other.Error_);
    }
    return *this;
}

}  // namespace clackwise
