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
    std::error_code Error;
    const auto Exe = std::filesystem::read_symlink("/proc/self/exe", Error);
    if (Error || !Exe.has_parent_path()) return std::nullopt;
    return Exe.parent_path();
}

// The dynamic loader's search directories for this program (its run paths,
// LD_LIBRARY_PATH and the system directories, in the loader's order; the
// loader's cache is not among them).
std::vector<std::string> LoaderSearchPath() {
    std::vector<std::string> Dirs;
    void* Self = dlopen(nullptr, RTLD_NOW);
    if (!Self) return Dirs;
    Dl_serinfo Size;
    if (dlinfo(Self, RTLD_DI_SERINFOSIZE, &Size) == 0) {
        std::unique_ptr<Dl_serinfo, decltype(&std::free)> Info(
            static_cast<Dl_serinfo*>(std::malloc(Size.dls_size)), &std::free);
        if (Info) {
            *Info = Size;
            if (dlinfo(Self, RTLD_DI_SERINFO, Info.get()) == 0) {
                for (unsigned i = 0; i < Info->dls_cnt; ++i) {
                    Dirs.emplace_back(Info->dls_serpath[i].dls_name);
                }
            }
        }
    }
    dlclose(Self);
    return Dirs;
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
    if (const auto Dir = ProgramDirectory()) {
        const auto File = *Dir / FileName;
        std::error_code Error;
        if (std::filesystem::exists(File, Error) && TryLoad(Library, File.string(), Reasons)) {
            return true;
        }
    }
    const std::vector<std::string> Dirs = LoaderSearchPath();
    bool AllAbsolute = true;
    for (const std::string& Dir : Dirs) AllAbsolute = AllAbsolute && IsAbsolute(Dir);
    if (AllAbsolute) return TryLoad(Library, FileName, Reasons);
    for (const std::string& Dir : Dirs) {
        if (!IsAbsolute(Dir)) continue;
        const auto File = std::filesystem::path(Dir) / FileName;
        std::error_code Error;
        if (std::filesystem::exists(File, Error) && TryLoad(Library, File.string(), Reasons)) {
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
        const char* Reason = dlerror();
        Error_ = Reason ? Reason : "cannot load " + File;
        return false;
    }
    return true;
}

bool TDynamicLibrary::LoadModule(const std::string& Module) {
    std::string Reasons;
    const bool Loaded = LoadFromSearchPath(*this, ModuleFileName(Module), Reasons);
    if (!Loaded) Error_ = Reasons;
    return Loaded;
}

void* TDynamicLibrary::GetProcAddress(const char* Name) const {
    if (!Handle_) return nullptr;
    return dlsym(Handle_, Name);
}

void TDynamicLibrary::FreeLibrary() {
    if (Handle_) dlclose(std::exchange(Handle_, nullptr));
}

std::string TDynamicLibrary::Path() const {
    link_map* Map = nullptr;
    if (!Handle_ || dlinfo(Handle_, RTLD_DI_LINKMAP, &Map) != 0 || !Map) return {};
    return Map->l_name;
}

}  // namespace clackwise
