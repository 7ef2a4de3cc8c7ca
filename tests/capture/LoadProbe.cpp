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
    std::string Path;
    dl_iterate_phdr(
        [](dl_phdr_info* Info, size_t, void* Data) {
            const std::string Name = Info->dlpi_name;
            const std::string File = "/" CLACKWISE_HOOKLIB_FILE_NAME;
            if (Name.size() >= File.size() &&
                Name.compare(Name.size() - File.size(), File.size(), File) == 0) {
                *static_cast<std::string*>(Data) = Name;
            }
            return 0;
        },
        &Path);
    std::printf("%s\n", Path.c_str());
    clackwise::plonqkhlib::FreeHookLibrary();
    return 0;
}
