#include "platform/win32/TextWin32.h"

#include "platform/win32/WindowsWin32.h"

namespace clackwise::win32 {

std::wstring Widen(const std::string& Text) {
    if (Text.empty()) return {};
    const int Size = static_cast<int>(Text.size());
    const int Length = MultiByteToWideChar(CP_UTF8, 0, Text.data(), Size, nullptr, 0);
    std::wstring Wide(static_cast<std::size_t>(Length > 0 ? Length : 0), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, Text.data(), Size, Wide.data(), Length);
    return Wide;
}

std::string Narrow(const std::wstring& Text) {
    if (Text.empty()) return {};
    const int Size = static_cast<int>(Text.size());
    const int Length =
        WideCharToMultiByte(CP_UTF8, 0, Text.data(), Size, nullptr, 0, nullptr, nullptr);
    std::string Bytes(static_cast<std::size_t>(Length > 0 ? Length : 0), '\0');
    WideCharToMultiByte(CP_UTF8, 0, Text.data(), Size, Bytes.data(), Length, nullptr, nullptr);
    return Bytes;
}

std::string ErrorText(unsigned long Code) {
    wchar_t* Buffer = nullptr;
    const DWORD Length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, Code, 0, reinterpret_cast<wchar_t*>(&Buffer), 0, nullptr);
    std::wstring Text = Length > 0 ? std::wstring(Buffer, Length) : std::wstring();
    if (Buffer != nullptr) LocalFree(Buffer);
    while (!Text.empty() && (Text.back() == L'\n' || Text.back() == L'\r' || Text.back() == L' '))
        Text.pop_back();
    if (Text.empty()) return "error " + std::to_string(Code);
    return Narrow(Text) + " (error " + std::to_string(Code) + ")";
}

}  // namespace clackwise::win32
