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

}  // namespace clackwise::test
