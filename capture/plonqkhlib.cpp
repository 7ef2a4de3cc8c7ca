#include "plonqkhlib.h"

#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include "DynamicLibrary.h"
#include "MessageBox.h"

namespace clackwise::plonqkhlib {

namespace {

constexpr const char* kModuleName = "PLONQKHLIB";
constexpr const char* kFileName = "libplonqkhlib.so";

using TInstallKbdHook = int32_t (*)(uint32_t, uint32_t);
using TUninstallKbdHook = int32_t (*)(uint32_t);

struct TBinding {
    TDynamicLibrary HookLibrary;
    TInstallKbdHook Install = nullptr;
    TUninstallKbdHook Uninstall = nullptr;
    bool LoadFailed = false;
};

TBinding& Binding() {
    static TBinding binding;
    return binding;
}

std::optional<std::filesystem::path> ProgramDirectory() {
    std::error_code error;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error || !exe.has_parent_path()) return std::nullopt;
    return exe.parent_path();
}

// The dynamic loader's search directories for this program (its run paths,
// LD_LIBRARY_PATH and the system directories, in the loader's order; the
// loader's cache is not among them).
std::vector<std::string> LoaderSearchPath() {
    std::vector<std::string> dirs;
    void* self = dlopen(nullptr, RTLD_NOW);
    if (!self) return dirs;
    Dl_serinfo size;
    if (dlinfo(self, RTLD_DI_SERINFOSIZE, &size) == 0) {
        std::unique_ptr<Dl_serinfo, decltype(&std::free)> info(
            static_cast<Dl_serinfo*>(std::malloc(size.dls_size)), &std::free);
        if (info) {
            *info = size;
            if (dlinfo(self, RTLD_DI_SERINFO, info.get()) == 0) {
                for (unsigned i = 0; i < info->dls_cnt; ++i) {
                    dirs.emplace_back(info->dls_serpath[i].dls_name);
                }
            }
        }
    }
    dlclose(self);
    return dirs;
}

bool IsAbsolute(const std::string& Dir) {
    return !Dir.empty() && Dir.front() == '/';
}

bool TryLoad(TDynamicLibrary& Library, const std::string& File, std::string& Reasons) {
    if (Library.LoadLibrary(File)) return true;
    if (!Reasons.empty()) Reasons += "; ";
    Reasons += Library.Error();
    return false;
}

// The program's own directory first, then the loader's search. A relative
// or empty entry in the search (LD_LIBRARY_PATH="" parts or ".") would name
// the current directory, so when there is one the loader is not asked by
// name; its absolute directories are tried one by one instead (without the
// loader's cache).
bool LoadFromSearchPath(TDynamicLibrary& Library, std::string& Reasons) {
    if (const auto dir = ProgramDirectory()) {
        const auto file = *dir / kFileName;
        std::error_code error;
        if (std::filesystem::exists(file, error) && TryLoad(Library, file.string(), Reasons)) {
            return true;
        }
    }
    const std::vector<std::string> dirs = LoaderSearchPath();
    bool allAbsolute = true;
    for (const std::string& dir : dirs) allAbsolute = allAbsolute && IsAbsolute(dir);
    if (allAbsolute) return TryLoad(Library, kFileName, Reasons);
    for (const std::string& dir : dirs) {
        if (!IsAbsolute(dir)) continue;
        const auto file = std::filesystem::path(dir) / kFileName;
        std::error_code error;
        if (std::filesystem::exists(file, error) && TryLoad(Library, file.string(), Reasons)) {
            return true;
        }
    }
    if (Reasons.empty()) Reasons = std::string(kFileName) + ": not found";
    return false;
}

void Load(const std::optional<std::string>& Directory) {
    TBinding& binding = Binding();
    if (binding.HookLibrary.Loaded()) return;
    std::string reasons;
    bool loaded;
    if (Directory) {
        std::filesystem::path file = std::filesystem::absolute(*Directory) / kFileName;
        loaded = TryLoad(binding.HookLibrary, file.string(), reasons);
    } else {
        loaded = LoadFromSearchPath(binding.HookLibrary, reasons);
    }
    binding.LoadFailed = !loaded;
    if (!loaded) {
        std::fprintf(stderr, "clackwise: %s\n", reasons.c_str());
        MessageBox(std::string("Could not load DLL: ") + kModuleName, "Error",
                   TMessageBoxIcon::Error);
        return;
    }
    binding.Install =
        reinterpret_cast<TInstallKbdHook>(binding.HookLibrary.GetProcAddress("InstallKbdHook"));
    binding.Uninstall =
        reinterpret_cast<TUninstallKbdHook>(binding.HookLibrary.GetProcAddress("UninstallKbdHook"));
}

}  // namespace

void LoadHookLibrary() {
    Load(std::nullopt);
}

void LoadHookLibrary(const std::string& Directory) {
    Load(Directory);
}

void FreeHookLibrary() {
    TBinding& binding = Binding();
    binding.Install = nullptr;
    binding.Uninstall = nullptr;
    binding.HookLibrary.FreeLibrary();
}

bool HookLibraryLoadFailed() {
    return Binding().LoadFailed;
}

int32_t InstallKbdHook(uint32_t Window, uint32_t Message) {
    const TInstallKbdHook install = Binding().Install;
    return install ? install(Window, Message) : -1;
}

int32_t UninstallKbdHook(uint32_t Window) {
    const TUninstallKbdHook uninstall = Binding().Uninstall;
    return uninstall ? uninstall(Window) : 0;
}

}  // namespace clackwise::plonqkhlib
