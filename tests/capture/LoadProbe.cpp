// Loads the hook library the way the program does and prints where it came
// from ("failed" when it did not load), for tests that vary the directory,
// the current directory and LD_LIBRARY_PATH.
#include <link.h>

#include <cstdio>
#include <string>

#include "capture/plonqkhlib.h"
#include "platform/MessageBox.h"

int main() {
    clackwise::SetMessageBoxHandler(
        [](const std::string&, const std::string&, clackwise::TMessageBoxIcon) {});
    clackwise::plonqkhlib::LoadHookLibrary();
    if (clackwise::plonqkhlib::HookLibraryLoadFailed()) {
        std::puts("failed");
        return 0;
    }
    std::string path;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) {
            const std::string name = info->dlpi_name;
            const std::string file = "/libplonqkhlib.so";
            if (name.size() >= file.size() &&
                name.compare(name.size() - file.size(), file.size(), file) == 0) {
                *static_cast<std::string*>(data) = name;
            }
            return 0;
        },
        &path);
    std::printf("%s\n", path.c_str());
    clackwise::plonqkhlib::FreeHookLibrary();
    return 0;
}
