// The file half of the profile layer on Windows: reading a whole settings file
// and replacing it atomically (a flushed temporary file next to it, moved over
// it), so that a failed or interrupted write leaves the old file whole.
#include <algorithm>
#include <atomic>
#include <string>
#include <utility>

#include "platform/Profile.h"
#include "platform/win32/TextWin32.h"
#include "platform/win32/WindowsWin32.h"

namespace clackwise {

namespace {

constexpr DWORD ShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

class THandle {
  public:
    explicit THandle(HANDLE Handle) : Handle_(Handle) {}
    ~THandle() { Close(); }
    THandle(const THandle&) = delete;
    THandle& operator=(const THandle&) = delete;
    bool Valid() const { return Handle_ != INVALID_HANDLE_VALUE; }
    HANDLE Get() const { return Handle_; }
    void Reset(HANDLE Handle) {
        Close();
        Handle_ = Handle;
    }
    bool Close() {
        if (!Valid()) return true;
        return CloseHandle(std::exchange(Handle_, INVALID_HANDLE_VALUE)) != FALSE;
    }

  private:
    HANDLE Handle_;
};

// The whole content of a file on disk; devices, pipes and consoles count as unreadable.
bool ReadAll(HANDLE File, std::string& Content) {
    if (GetFileType(File) != FILE_TYPE_DISK) return false;
    LARGE_INTEGER Size{};
    if (GetFileSizeEx(File, &Size) && Size.QuadPart > 0)
        Content.reserve(static_cast<std::size_t>(Size.QuadPart));
    char Buffer[65536];
    for (;;) {
        DWORD Got = 0;
        if (!ReadFile(File, Buffer, sizeof Buffer, &Got, nullptr)) return false;
        if (Got == 0) return true;
        Content.append(Buffer, Got);
    }
}

bool ReadWholeFile(const std::wstring& Path, std::string& Content) {
    THandle File(CreateFileW(Path.c_str(), GENERIC_READ, ShareAll, nullptr, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL, nullptr));
    Content.clear();
    return File.Valid() && ReadAll(File.Get(), Content);
}

bool WriteAll(HANDLE File, std::string_view Data) {
    while (!Data.empty()) {
        const DWORD Chunk = static_cast<DWORD>(std::min<std::size_t>(Data.size(), 1u << 30));
        DWORD Written = 0;
        if (!WriteFile(File, Data.data(), Chunk, &Written, nullptr) || Written == 0) return false;
        Data.remove_prefix(Written);
    }
    return true;
}

// The file a write must replace: the target of a symbolic link, or Path itself.
std::wstring FileBehindLinks(const std::wstring& Path, DWORD Attributes) {
    if ((Attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) return Path;
    THandle File(CreateFileW(Path.c_str(), 0, ShareAll, nullptr, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!File.Valid()) return Path;
    std::wstring Final(MAX_PATH, L'\0');
    for (;;) {
        const DWORD Length = GetFinalPathNameByHandleW(File.Get(), Final.data(),
                                                       static_cast<DWORD>(Final.size()), 0);
        if (Length == 0) return Path;
        if (Length < Final.size()) {
            Final.resize(Length);
            return Final;
        }
        Final.resize(Length + 1);
    }
}

// Replaces (or creates) Path with a file holding Content.
bool ReplaceWith(const std::wstring& Path, std::string_view Content, bool Exists) {
    static std::atomic<unsigned> Counter{0};
    std::wstring TempPath;
    THandle Temp(INVALID_HANDLE_VALUE);
    for (int Attempt = 0; Attempt < 100 && !Temp.Valid(); ++Attempt) {
        TempPath = Path + L".tmp" + std::to_wstring(GetCurrentProcessId()) + L"." +
                   std::to_wstring(Counter.fetch_add(1));
        Temp.Reset(CreateFileW(TempPath.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                               FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!Temp.Valid() && GetLastError() != ERROR_FILE_EXISTS) return false;
    }
    if (!Temp.Valid()) return false;
    bool Ok = WriteAll(Temp.Get(), Content) && FlushFileBuffers(Temp.Get());
    Ok = Temp.Close() && Ok;
    if (Ok) {
        // ReplaceFileW keeps the old file's attributes and permissions; a new
        // file simply moves into place.
        Ok = (Exists && ReplaceFileW(Path.c_str(), TempPath.c_str(), nullptr,
                                     REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr)) ||
             MoveFileExW(TempPath.c_str(), Path.c_str(),
                         MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
    }
    if (!Ok) DeleteFileW(TempPath.c_str());
    return Ok;
}

// A file with no line end yet gets the platform's own, CRLF; a file that has
// one keeps it (the text layer writes new lines with it).
std::string WithWindowsLineEnds(std::string Text) {
    std::string Result;
    Result.reserve(Text.size() + 16);
    for (std::size_t I = 0; I < Text.size(); ++I) {
        if (Text[I] == '\n' && (I == 0 || Text[I - 1] != '\r')) Result.push_back('\r');
        Result.push_back(Text[I]);
    }
    return Result;
}

// Whether Name is one of ReplaceWith's temporary names for File's name:
// "<name>.tmp<digits>.<digits>".
bool IsTemporaryOf(const std::wstring& Name, const std::wstring& File) {
    const std::wstring Prefix = File + L".tmp";
    if (Name.compare(0, Prefix.size(), Prefix) != 0) return false;
    const std::wstring Rest = Name.substr(Prefix.size());
    const std::size_t Dot = Rest.find(L'.');
    const auto Digits = [](const std::wstring& Part) {
        return !Part.empty() && Part.find_first_not_of(L"0123456789") == std::wstring::npos;
    };
    return Dot != std::wstring::npos && Digits(Rest.substr(0, Dot)) && Digits(Rest.substr(Dot + 1));
}

}  // namespace

bool ReadProfileFile(const std::string& FileName, std::string& Content) {
    try {
        return ReadWholeFile(win32::Widen(FileName), Content);
    } catch (const std::exception&) {
        return false;
    }
}

void RemoveStaleProfileTemporaries(const std::string& FileName) noexcept {
    try {
        const std::wstring Name = win32::Widen(FileName);
        const std::size_t Slash = Name.find_last_of(L"\\/");
        const std::wstring Folder = Slash == std::wstring::npos ? L"." : Name.substr(0, Slash);
        const std::wstring File = Slash == std::wstring::npos ? Name : Name.substr(Slash + 1);
        WIN32_FIND_DATAW Found;
        const HANDLE Search = FindFirstFileW((Folder + L"\\" + File + L".tmp*").c_str(), &Found);
        if (Search == INVALID_HANDLE_VALUE) return;
        do {
            // Plain files only; a live writer holds its file open without
            // sharing, so deleting it fails.
            if ((Found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT |
                                           FILE_ATTRIBUTE_READONLY)) == 0 &&
                IsTemporaryOf(Found.cFileName, File))
                DeleteFileW((Folder + L"\\" + Found.cFileName).c_str());
        } while (FindNextFileW(Search, &Found));
        FindClose(Search);
    } catch (...) {
        // Clearing leftovers is a courtesy: nothing to report.
    }
}

bool WritePrivateProfileString(std::string_view Section, std::string_view Key,
                               std::string_view Value, const std::string& FileName) {
    try {
        const std::wstring Name = win32::Widen(FileName);
        DWORD Attributes = GetFileAttributesW(Name.c_str());
        const bool Exists = Attributes != INVALID_FILE_ATTRIBUTES;
        if (!Exists && GetLastError() != ERROR_FILE_NOT_FOUND) return false;
        const std::wstring Path = Exists ? FileBehindLinks(Name, Attributes) : Name;
        std::string Text;
        if (Exists) {
            // A move would replace even a read-only file, and a file we cannot
            // read would lose its content: refuse both.
            Attributes = GetFileAttributesW(Path.c_str());
            if (Attributes == INVALID_FILE_ATTRIBUTES ||
                (Attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) != 0)
                return false;
            THandle File(CreateFileW(Path.c_str(), GENERIC_READ | GENERIC_WRITE, ShareAll, nullptr,
                                     OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
            if (!File.Valid() || !ReadAll(File.Get(), Text)) return false;
        }
        // A UTF-16 file (Notepad's "Unicode") is edited as text and goes back
        // in its own encoding, as the system's own profile functions do.
        const TProfileEncoding Encoding = DecodeProfileFile(Text);
        auto Updated = SetProfileValue(Text, Section, Key, Value);
        if (!Updated) return false;
        if (Text.find('\n') == std::string::npos)
            *Updated = WithWindowsLineEnds(std::move(*Updated));
        return ReplaceWith(Path, EncodeProfileFile(*Updated, Encoding), Exists);
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace clackwise
