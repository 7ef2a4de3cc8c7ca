// Start at login on Windows: a shortcut Clackwise.lnk in the user's Startup
// folder, whose "Start in" folder is where the settings file is kept.
#include "platform/Autostart.h"

// windows.h before the shell's headers.
#include "platform/win32/WindowsWin32.h"

#include <knownfolders.h>
#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <stdexcept>
#include <string>
#include <system_error>

#include "i18n/Translate.h"
#include "platform/win32/ComScopeWin32.h"
#include "platform/win32/TextWin32.h"

namespace clackwise {

namespace fs = std::filesystem;

namespace {

fs::path ShortcutFile() {
    wchar_t* Folder = nullptr;
    const HRESULT Result = SHGetKnownFolderPath(FOLDERID_Startup, KF_FLAG_CREATE, nullptr, &Folder);
    if (FAILED(Result)) {
        CoTaskMemFree(Folder);
        throw std::runtime_error(std::string(Tr("Der Autostart-Ordner ist nicht zu finden")) +
                                 ": " + win32::ErrorText(static_cast<unsigned long>(Result)));
    }
    fs::path File = fs::path(Folder) / L"Clackwise.lnk";
    CoTaskMemFree(Folder);
    return File;
}

using win32::TComScope;

template <class T>
class TComPtr {
  public:
    TComPtr() = default;
    ~TComPtr() {
        if (Ptr_ != nullptr) Ptr_->Release();
    }
    TComPtr(const TComPtr&) = delete;
    TComPtr& operator=(const TComPtr&) = delete;
    T* operator->() const { return Ptr_; }
    void** Out() { return reinterpret_cast<void**>(&Ptr_); }

  private:
    T* Ptr_ = nullptr;
};

void Check(HRESULT Result, const fs::path& File) {
    if (FAILED(Result))
        throw std::runtime_error(
            TrFormat("In %s kann nicht geschrieben werden", win32::Narrow(File.wstring())) + ": " +
            win32::ErrorText(static_cast<unsigned long>(Result)));
}

std::wstring Program() {
    std::wstring Path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD Length =
            GetModuleFileNameW(nullptr, Path.data(), static_cast<DWORD>(Path.size()));
        if (Length == 0)
            throw std::runtime_error(Tr("Wo das Programm liegt, ist nicht festzustellen"));
        if (Length < Path.size()) {
            Path.resize(Length);
            return Path;
        }
        Path.resize(Path.size() * 2);
    }
}

}  // namespace

bool AutostartEnabled() {
    try {
        std::error_code Error;
        return fs::is_regular_file(ShortcutFile(), Error);
    } catch (const std::runtime_error&) {
        return false;
    }
}

void SetAutostart(bool On, const fs::path& Folder) {
    const fs::path File = ShortcutFile();
    if (!On) {
        std::error_code Error;
        fs::remove(File, Error);
        if (Error)
            throw std::runtime_error(
                TrFormat("%s kann nicht entfernt werden", win32::Narrow(File.wstring())) + ": " +
                Error.message());
        return;
    }
    TComScope Com;
    TComPtr<IShellLinkW> Link;
    Check(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                           Link.Out()),
          File);
    Check(Link->SetPath(Program().c_str()), File);
    Check(Link->SetWorkingDirectory(Folder.wstring().c_str()), File);
    Check(Link->SetDescription(L"Clackwise"), File);
    TComPtr<IPersistFile> Persist;
    Check(Link->QueryInterface(IID_IPersistFile, Persist.Out()), File);
    Check(Persist->Save(File.wstring().c_str(), TRUE), File);
}

}  // namespace clackwise
