#include "DynamicLibrary.h"

#include <dlfcn.h>
#include <link.h>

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

bool TDynamicLibrary::LoadLibrary(const std::string& File) {
    FreeLibrary();
    Error_.clear();
    // Resolve everything now, so a broken library fails here and not at a call.
    Handle_ = dlopen(File.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!Handle_) {
        const char* reason = dlerror();
        Error_ = reason ? reason : "cannot load " + File;
        return false;
    }
    return true;
}

void* TDynamicLibrary::GetProcAddress(const char* Name) const {
    if (!Handle_) return nullptr;
    return dlsym(Handle_, Name);
}

void TDynamicLibrary::FreeLibrary() {
    if (Handle_) dlclose(std::exchange(Handle_, nullptr));
}

std::string TDynamicLibrary::Path() const {
    link_map* map = nullptr;
    if (!Handle_ || dlinfo(Handle_, RTLD_DI_LINKMAP, &map) != 0 || !map) return {};
    return map->l_name;
}

}  // namespace clackwise
