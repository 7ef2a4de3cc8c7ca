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

}  // namespace clackwise::test
