#include "tests/support/Files.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace clackwise::test {

std::string ReadFile(const std::string& Path) {
    std::ifstream In(Path, std::ios::binary);
    if (!In) throw std::runtime_error("cannot read " + Path);
    std::ostringstream Content;
    Content << In.rdbuf();
    return Content.str();
}

void WriteFile(const std::string& Path, std::string_view Content) {
    std::ofstream Out(Path, std::ios::binary | std::ios::trunc);
    Out.write(Content.data(), static_cast<std::streamsize>(Content.size()));
    if (!Out) throw std::runtime_error("cannot write " + Path);
}

std::string CopyForOtherUsers(const std::string& Program, const std::string& Folder) {
    namespace fs = std::filesystem;
    const fs::path Copy = fs::path(Folder) / fs::path(Program).filename();
    fs::copy_file(Program, Copy, fs::copy_options::overwrite_existing);
    fs::permissions(Copy, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
    return Copy.string();
}

std::string Utf16WithBom(std::u16string_view Text, bool LittleEndian) {
    std::string Bytes;
    const auto Put = [&](char16_t Unit) {
        const char Low = static_cast<char>(Unit & 0xFF);
        const char High = static_cast<char>(Unit >> 8);
        Bytes += LittleEndian ? Low : High;
        Bytes += LittleEndian ? High : Low;
    };
    Put(u'\uFEFF');
    for (const char16_t Unit : Text) Put(Unit);
    return Bytes;
}

}  // namespace clackwise::test
