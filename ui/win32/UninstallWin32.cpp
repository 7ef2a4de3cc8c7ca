#include "ui/win32/UninstallWin32.h"

// windows.h before the shell's headers.
#include "platform/win32/WindowsWin32.h"

#include <knownfolders.h>
#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <string>
#include <vector>

#include "platform/win32/ComScopeWin32.h"
#include "platform/win32/TextWin32.h"
#include "ui/win32/MainWindowWin32.h"

namespace clackwise {

namespace {

// How long the running copies have to save their settings and end.
constexpr DWORD CloseTimeoutMs = 20000;

std::wstring ThisProgram() {
    std::wstring Path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD Length =
            GetModuleFileNameW(nullptr, Path.data(), static_cast<DWORD>(Path.size()));
        if (Length == 0) return {};
        if (Length < Path.size()) {
            Path.resize(Length);
            return Path;
        }
        Path.resize(Path.size() * 2);
    }
}

// Windows paths name the same file whatever their letters' case.
bool SamePath(const std::wstring& A, const std::wstring& B) {
    return !A.empty() && CompareStringOrdinal(A.c_str(), static_cast<int>(A.size()), B.c_str(),
                                              static_cast<int>(B.size()), TRUE) == CSTR_EQUAL;
}

std::wstring ImageOf(HANDLE Process) {
    std::wstring Path(32768, L'\0');
    DWORD Size = static_cast<DWORD>(Path.size());
    if (!QueryFullProcessImageNameW(Process, 0, Path.data(), &Size)) return {};
    Path.resize(Size);
    return Path;
}

struct TSearch {
    std::wstring Program;
    std::vector<HANDLE> Processes;  // open, to wait for
};

BOOL CALLBACK AskToClose(HWND Window, LPARAM Param) {
    auto& Search = *reinterpret_cast<TSearch*>(Param);
    wchar_t Class[64] = {};
    if (GetClassNameW(Window, Class, 64) == 0 ||
        std::wstring_view(Class) != std::wstring_view(TMainWindow::ClassName))
        return TRUE;
    DWORD Id = 0;
    GetWindowThreadProcessId(Window, &Id);
    if (Id == 0 || Id == GetCurrentProcessId()) return TRUE;
    HANDLE Process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | SYNCHRONIZE, FALSE, Id);
    if (Process == nullptr) return TRUE;
    if (!SamePath(ImageOf(Process), Search.Program)) {
        CloseHandle(Process);
        return TRUE;
    }
    // As the close button: the shut-down sequence runs and saves the settings.
    PostMessageW(Window, WM_CLOSE, 0, 0);
    Search.Processes.push_back(Process);
    return TRUE;
}

using win32::TComScope;

// The program a shortcut starts; empty when it cannot be read.
std::wstring ShortcutTarget(const std::wstring& File) {
    TComScope Com;
    IShellLinkW* Link = nullptr;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                reinterpret_cast<void**>(&Link))))
        return {};
    std::wstring Target;
    IPersistFile* Persist = nullptr;
    if (SUCCEEDED(Link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&Persist)))) {
        wchar_t Path[MAX_PATH] = {};
        if (SUCCEEDED(Persist->Load(File.c_str(), STGM_READ)) &&
            SUCCEEDED(Link->GetPath(Path, MAX_PATH, nullptr, SLGP_RAWPATH)))
            Target = Path;
        Persist->Release();
    }
    Link->Release();
    return Target;
}

}  // namespace

int CloseRunningCopies(std::string& Message) {
    TSearch Search{ThisProgram(), {}};
    if (Search.Program.empty()) {
        Message = "cannot tell where this program is: " + win32::ErrorText(GetLastError());
        return 1;
    }
    EnumWindows(AskToClose, reinterpret_cast<LPARAM>(&Search));
    const ULONGLONG Deadline = GetTickCount64() + CloseTimeoutMs;
    int Running = 0;
    for (HANDLE Process : Search.Processes) {
        const ULONGLONG Now = GetTickCount64();
        const DWORD Left = Now < Deadline ? static_cast<DWORD>(Deadline - Now) : 0;
        if (WaitForSingleObject(Process, Left) != WAIT_OBJECT_0) ++Running;
        CloseHandle(Process);
    }
    if (Running > 0) {
        Message = "a Clackwise started from " + win32::Narrow(Search.Program) +
                  " did not end within 20 seconds; close it and try again";
        return 1;
    }
    return 0;
}

int RemoveStartupShortcutToThisProgram(std::string& Message) {
    wchar_t* Folder = nullptr;
    if (FAILED(SHGetKnownFolderPath(FOLDERID_Startup, 0, nullptr, &Folder))) {
        CoTaskMemFree(Folder);
        return 0;  // no Startup folder: no shortcut in it
    }
    const std::wstring File = std::wstring(Folder) + L"\\Clackwise.lnk";
    CoTaskMemFree(Folder);
    if (GetFileAttributesW(File.c_str()) == INVALID_FILE_ATTRIBUTES) return 0;
    if (!SamePath(ShortcutTarget(File), ThisProgram())) return 0;  // another copy's
    if (!DeleteFileW(File.c_str())) {
        Message = "cannot remove " + win32::Narrow(File) + ": " + win32::ErrorText(GetLastError());
        return 1;
    }
    return 0;
}

}  // namespace clackwise
