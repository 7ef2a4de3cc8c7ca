#include "platform/win32/Windows.h"

#include <shlobj.h>

#include "platform/DataFolder.h"
#include "platform/win32/Text.h"

namespace clackwise {

std::filesystem::path UserDataFolder() {
    PWSTR Local = nullptr;
    std::filesystem::path Folder;
    if (SHGetKnownFolderPath(FOLDERID_LocalAppData, KF_FLAG_DEFAULT, nullptr, &Local) == S_OK)
        Folder = std::filesystem::path(Local) / L"Clackwise";
    CoTaskMemFree(Local);
    return Folder;
}

std::string MachineName() {
    wchar_t Name[MAX_COMPUTERNAME_LENGTH + 1] = {};
    DWORD Size = MAX_COMPUTERNAME_LENGTH + 1;
    if (!GetComputerNameW(Name, &Size)) return {};
    return win32::Narrow(std::wstring(Name, Size));
}

}  // namespace clackwise
