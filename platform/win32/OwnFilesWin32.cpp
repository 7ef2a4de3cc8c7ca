#include "platform/win32/WindowsWin32.h"

#include <system_error>

#include "platform/OwnFiles.h"
#include "platform/win32/TextWin32.h"

namespace clackwise {

TFileFacts FileFacts(const std::filesystem::path& Path) {
    TFileFacts Facts;
    const DWORD Attributes = GetFileAttributesW(Path.c_str());
    if (Attributes == INVALID_FILE_ATTRIBUTES) return Facts;
    Facts.Exists = true;
    Facts.Link = (Attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    Facts.Folder = !Facts.Link && (Attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    Facts.Regular = !Facts.Link && !Facts.Folder && (Attributes & FILE_ATTRIBUTE_DEVICE) == 0;
    Facts.Mine = true;
    Facts.Private = true;
    return Facts;
}

bool MakePrivate(const std::filesystem::path&, std::string&) {
    return true;
}

bool CreatePrivateFile(const std::filesystem::path& Path, std::string& Error) {
    const HANDLE File = CreateFileW(Path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (File == INVALID_HANDLE_VALUE) {
        Error = win32::Narrow(Path.wstring()) + ": " + win32::ErrorText(GetLastError());
        return false;
    }
    CloseHandle(File);
    return true;
}

bool CreatePrivateFolder(const std::filesystem::path& Path, std::string& Error) {
    std::error_code Failure;
    std::filesystem::create_directories(Path, Failure);
    if (Failure) {
        Error = win32::Narrow(Path.wstring()) + ": " + Failure.message();
        return false;
    }
    return true;
}

}  // namespace clackwise
