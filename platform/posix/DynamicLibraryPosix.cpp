// Shared libraries on POSIX: dlopen, and the program's own libraries looked
// up beside the program before the loader's search.
#include "platform/DynamicLibrary.h"

#include <dlfcn.h>
#include <link.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace clackwise {

namespace {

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
bool LoadFromSearchPath(TDynamicLibrary& Library, const std::string& FileName,
                        std::string& Reasons) {
    if (const auto dir = ProgramDirectory()) {
        const auto file = *dir / FileName;
        std::error_code error;
        if (std::filesystem::exists(file, error) && TryLoad(Library, file.string(), Reasons)) {
            return true;
        }
    }
    const std::vector<std::string> dirs = LoaderSearchPath();
    bool allAbsolute = true;
    for (const std::string& dir : dirs) allAbsolute = allAbsolute && IsAbsolute(dir);
    if (allAbsolute) return TryLoad(Library, FileName, Reasons);
    for (const std::string& dir : dirs) {
        if (!IsAbsolute(dir)) continue;
        const auto file = std::filesystem::path(dir) / FileName;
        std::error_code error;
        if (std::filesystem::exists(file, error) && TryLoad(Library, file.string(), Reasons)) {
            return true;
        }
    }
    if (Reasons.empty()) Reasons = std::string(FileName) + ": not found";
    return false;
}

}  // namespace

bool TDynamicLibrary::LoadLibrary(const std::string& File) {
    FreeLibrary();
    Error_.clear();
    // Resolve everything now, so a broken library fails here and not at a call.
    Handle_ = dlopen(File.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!Handle_) {
        const char* reason = dlerror();
        Error_ = reason ? reason : "cannot load " + File;
        return false;
    }
    return true;
}

bool TDynamicLibrary::LoadModule(const std::string& Module) {
    std::string reasons;
    const bool loaded = LoadFromSearchPath(*this, ModuleFileName(Module), reasons);
    if (!loaded) Error_ = reasons;
    return loaded;
}

std::string TDynamicLibrary::ModuleFileName(const std::string& Module) {
    return "lib" + Module + ".so";
}

void* TDynamicLibrary::GetProcAddress(const char* Name) const {
    if (!Handle_) return nullptr;
    return dlsym(Handle_, Name);
}

void TDynamicLibrary::FreeLibrary() {
    if (Handle_) dlclose(std::exchange(Handle_, nullptr));
}

std::string TDynamicLibrary::Path() const {
    link_map* map = nullptr;
    if (!Handle_ || dlinfo(Handle_, RTLD_DI_LINKMAP, &map) != 0 || !map) return {};
    return map->l_name;
}

}  // namespace clackwise
