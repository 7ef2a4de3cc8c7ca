// Libraries loaded with LoadLibraryExW from the program's own folder and the
// system folder only: never the current directory or PATH, where anyone who
// can write a file would get their DLL loaded.
#include "platform/DynamicLibrary.h"

#include <utility>

#include "platform/win32/TextWin32.h"
#include "platform/win32/WindowsWin32.h"

namespace clackwise {

bool TDynamicLibrary::LoadModule(const std::string& Module) {
    // A bare name: only the program's folder and the system folder are searched.
    return LoadLibrary(ModuleFileName(Module));
}

bool TDynamicLibrary::LoadLibrary(const std::string& File) {
    FreeLibrary();
    Error_.clear();
    // No "insert the disk" box for a library on a missing drive.
    DWORD OldMode = 0;
    SetThreadErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX, &OldMode);
    // Names match without regard to case; a bare name without an extension gets ".dll".
    HMODULE Module =
        LoadLibraryExW(win32::Widen(File).c_str(), nullptr,
                       LOAD_LIBRARY_SEARCH_APPLICATION_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
    const DWORD Failure = GetLastError();
    SetThreadErrorMode(OldMode, nullptr);
    if (Module == nullptr) {
        Error_ = "cannot load " + File + ": " + win32::ErrorText(Failure);
        return false;
    }
    Handle_ = Module;
    return true;
}

void* TDynamicLibrary::GetProcAddress(const char* Name) const {
    if (Handle_ == nullptr) return nullptr;
    return reinterpret_cast<void*>(::GetProcAddress(static_cast<HMODULE>(Handle_), Name));
}

void TDynamicLibrary::FreeLibrary() {
    if (Handle_ != nullptr) ::FreeLibrary(static_cast<HMODULE>(std::exchange(Handle_, nullptr)));
}

std::string TDynamicLibrary::Path() const {
    if (Handle_ == nullptr) return {};
    std::wstring Name(MAX_PATH, L'\0');
    for (;;) {
        const DWORD Length = GetModuleFileNameW(static_cast<HMODULE>(Handle_), Name.data(),
                                                static_cast<DWORD>(Name.size()));
        if (Length == 0) return {};
        if (Length < Name.size()) {
            Name.resize(Length);
            return win32::Narrow(Name);
        }
        Name.resize(Name.size() * 2);
    }
}

}  // namespace clackwise
