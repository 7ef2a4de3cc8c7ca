// Start at login on Windows: the shortcut in the user's Startup folder read
// back through the shell's own interface (its target and "Start in"
// folder), and removed again.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/Autostart.h"

// After the portable headers, whose names <windows.h> would turn into macros.
#include "platform/win32/WindowsWin32.h"

#include <knownfolders.h>
#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>

namespace clackwise {
namespace {

namespace fs = std::filesystem;

fs::path StartupShortcut() {
    wchar_t* Folder = nullptr;
    EXPECT_TRUE(SUCCEEDED(SHGetKnownFolderPath(FOLDERID_Startup, 0, nullptr, &Folder)));
    fs::path File = fs::path(Folder) / L"Clackwise.lnk";
    CoTaskMemFree(Folder);
    return File;
}

struct TShortcut {
    std::wstring Target;
    std::wstring Folder;
};

TShortcut ReadShortcut(const fs::path& File) {
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    TShortcut Result;
    IShellLinkW* Link = nullptr;
    IPersistFile* Persist = nullptr;
    wchar_t Text[MAX_PATH] = {};
    if (SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                   reinterpret_cast<void**>(&Link))) &&
        SUCCEEDED(Link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&Persist))) &&
        SUCCEEDED(Persist->Load(File.c_str(), STGM_READ))) {
        if (SUCCEEDED(Link->GetPath(Text, MAX_PATH, nullptr, 0))) Result.Target = Text;
        if (SUCCEEDED(Link->GetWorkingDirectory(Text, MAX_PATH))) Result.Folder = Text;
    }
    if (Persist != nullptr) Persist->Release();
    if (Link != nullptr) Link->Release();
    CoUninitialize();
    return Result;
}

std::wstring ThisProgram() {
    wchar_t Path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, Path, MAX_PATH);
    return Path;
}

TEST(Autostart, TheStartupShortcutStartsThisProgramInTheFolderAndGoesAgain) {
    const fs::path Shortcut = StartupShortcut();
    std::error_code Ignored;
    fs::remove(Shortcut, Ignored);
    ASSERT_FALSE(AutostartEnabled());

    for (const fs::path& Folder :
         {fs::temp_directory_path() / L"Clackwise settings",
          fs::temp_directory_path() / L"Einstellungen \u00e4\u00f6\u00fc"}) {
        SetAutostart(true, Folder);
        EXPECT_TRUE(AutostartEnabled());
        const TShortcut Read = ReadShortcut(Shortcut);
        EXPECT_EQ(Read.Folder, Folder.wstring());
        EXPECT_EQ(fs::path(Read.Target), fs::path(ThisProgram()));
    }

    SetAutostart(false, fs::temp_directory_path());
    EXPECT_FALSE(AutostartEnabled());
    EXPECT_FALSE(fs::exists(Shortcut));
    SetAutostart(false, fs::temp_directory_path());  // already off: nothing to do
}

}  // namespace
}  // namespace clackwise
