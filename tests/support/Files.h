// Whole files read and written in one call, byte for byte (no line-end
// translation), for tests on real files. No toolkit, no platform API.
#pragma once

#include <string>
#include <string_view>

namespace clackwise::test {

// The file's content; throws std::runtime_error when it cannot be read.
std::string ReadFile(const std::string& Path);
// Replaces the file's content; throws std::runtime_error when it cannot be written.
void WriteFile(const std::string& Path, std::string_view Content);
// A copy of the program Program in Folder (a TTempDir, which every user may
// enter), for running it as another user: the build folder may be one that
// only its owner can enter. Its path; throws when it cannot be copied.
std::string CopyForOtherUsers(const std::string& Program, const std::string& Folder);

// The bytes of Text in UTF-16 after its byte order mark, as Notepad saves "Unicode".
std::string Utf16WithBom(std::u16string_view Text, bool LittleEndian = true);

}  // namespace clackwise::test
