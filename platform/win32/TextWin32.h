// Texts between the program (UTF-8) and Win32 (UTF-16).
#pragma once

#include <string>

namespace clackwise::win32 {

std::wstring Widen(const std::string& Text);
std::string Narrow(const std::wstring& Text);
// The system's text for a Win32 error code, without the line end.
std::string ErrorText(unsigned long Code);

}  // namespace clackwise::win32
