// What a loaded library is on every platform: one handle, freed when the
// object goes, that moves but is never copied; and the file name the build
// gives the program's own libraries.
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

std::string TDynamicLibrary::ModuleFileName(const std::string& Module) {
    return CLACKWISE_SHARED_LIBRARY_PREFIX + Module + CLACKWISE_SHARED_LIBRARY_SUFFIX;
}

}  // namespace clackwise
