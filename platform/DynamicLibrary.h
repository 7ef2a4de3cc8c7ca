// A shared library loaded at run time, freed when the object goes.
#pragma once

#include <string>

namespace clackwise {

class TDynamicLibrary {
  public:
    TDynamicLibrary() = default;
    ~TDynamicLibrary();
    TDynamicLibrary(TDynamicLibrary&& Other) noexcept;
    TDynamicLibrary& operator=(TDynamicLibrary&& Other) noexcept;
    TDynamicLibrary(const TDynamicLibrary&) = delete;
    TDynamicLibrary& operator=(const TDynamicLibrary&) = delete;

    // Loads File (a path, or a bare name for the dynamic loader's own search),
    // freeing whatever was loaded before. False on failure, with the loader's
    // reason in Error().
    bool LoadLibrary(const std::string& File);

    // Loads the program's own library Module (a base name such as
    // "plonqkhlib") the way the platform finds a program's libraries: from
    // the program's own directory first, then the system's search, never the
    // current directory. False on failure, with every reason in Error().
    bool LoadModule(const std::string& Module);

    // The file name of Module as the build names shared libraries on this
    // platform ("libplonqkhlib.so", "plonqkhlib.dll").
    static std::string ModuleFileName(const std::string& Module);

    // The address of an exported symbol; null when it is missing or nothing is loaded.
    void* GetProcAddress(const char* Name) const;

    void FreeLibrary();

    bool Loaded() const { return Handle_ != nullptr; }
    const std::string& Error() const { return Error_; }
    // Where the loaded library's file is, as the loader found it.
    std::string Path() const;

  private:
    void* Handle_ = nullptr;
    std::string Error_;
};

}  // namespace clackwise
