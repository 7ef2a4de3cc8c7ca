#include "tests/support/Files.h"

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
