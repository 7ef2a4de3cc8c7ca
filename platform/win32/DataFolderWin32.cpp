#include "platform/win32/WindowsWin32.h"

#include <shlobj.h>

#include "platform/DataFolder.h"
#include "platform/win32/TextWin32.h"

namespace clackwise {

std::filesystem::path UserDataFolder() {
    // %LOCALAPPDATA%: this machine's, never roamed to another.
    wchar_t Local[MAX_PATH] = {};
    if (SHGetFolderPathW(nullptr, CSIDL_LOCAL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, Local) != S_OK)
        return {};
    return std::filesystem::path(Local) / L"Clackwise";
}

std::string MachineName() {
    wchar_t Name[MAX_COMPUTERNAME_LENGTH + 1] = {};
    DWORD Size = MAX_COMPUTERNAME_LENGTH + 1;
    if (!GetComputerNameW(Name, &Size)) return {};
    return win32::Narrow(std::wstring(Name, Size));
}

std::string InstallationId() {
    // The 64-bit view: a 32-bit program sees the same value there.
    wchar_t Guid[64] = {};
    DWORD Size = sizeof Guid;
    if (RegGetValueW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Cryptography", L"MachineGuid",
                     RRF_RT_REG_SZ | RRF_SUBKEY_WOW6464KEY, nullptr, Guid, &Size) != ERROR_SUCCESS)
        return {};
    return win32::Narrow(Guid);
}

}  // namespace clackwise
