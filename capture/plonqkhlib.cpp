#include "capture/plonqkhlib.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <optional>

#include "platform/DynamicLibrary.h"
#include "platform/MessageBox.h"
#include "platform/MessageWindow.h"
#include "platform/TickClock.h"
#include "plonqkhlib/HookInterface.h"

namespace clackwise::plonqkhlib {

namespace {

constexpr const char* kModuleName = "PLONQKHLIB";
constexpr const char* kModule = "plonqkhlib";

struct TBinding {
    TDynamicLibrary HookLibrary;
    PLONQKHLIB_INSTALL_PROC Install = nullptr;
    PLONQKHLIB_UNINSTALL_PROC Uninstall = nullptr;
    PLONQKHLIB_SET_POSTER_PROC SetPoster = nullptr;
    PLONQKHLIB_SET_TIMED_POSTER_PROC SetTimedPoster = nullptr;
    uint32_t HoldMs = 0;
    PLONQKHLIB_COVERAGE_PROC Coverage = nullptr;
    bool InProcess = true;
    bool LoadFailed = false;
};

TBinding& Binding() {
    static TBinding binding;
    return binding;
}

int32_t PostToOwnWindow(uintptr_t Window, uint32_t Message, uint32_t wParam, uint32_t lParam) {
    return PostMessage(Window, Message, wParam, lParam) ? 1 : 0;
}

// A keystroke Age ms old, at its own time on the program's clock.
int32_t PostToOwnWindowAt(uintptr_t Window, uint32_t Message, uint32_t wParam, uint32_t lParam,
                          uint32_t Age) {
    return PostMessageAt(Window, Message, wParam, lParam, GetTickCount() - Age) ? 1 : 0;
}

// More than this is no hold for a meter that samples once a second.
constexpr uint32_t kMaxHoldMs = 250;

void ApplyDelivery(TBinding& Binding) {
    if (Binding.SetPoster) Binding.SetPoster(Binding.InProcess ? &PostToOwnWindow : nullptr);
    Binding.HoldMs = 0;
    if (Binding.SetTimedPoster)
        Binding.HoldMs = std::min(
            Binding.SetTimedPoster(Binding.InProcess ? &PostToOwnWindowAt : nullptr), kMaxHoldMs);
}

template <class TProc>
TProc EntryPoint(const TDynamicLibrary& Library, const char* Name) {
    return reinterpret_cast<TProc>(Library.GetProcAddress(Name));
}

void Load(const std::optional<std::string>& Directory) {
    TBinding& binding = Binding();
    if (binding.HookLibrary.Loaded()) return;
    bool loaded;
    if (Directory) {
        const std::filesystem::path file =
            std::filesystem::absolute(*Directory) / TDynamicLibrary::ModuleFileName(kModule);
        loaded = binding.HookLibrary.LoadLibrary(file.string());
    } else {
        loaded = binding.HookLibrary.LoadModule(kModule);
    }
    binding.LoadFailed = !loaded;
    if (!loaded) {
        std::fprintf(stderr, "clackwise: %s\n", binding.HookLibrary.Error().c_str());
        MessageBox(std::string("Could not load DLL: ") + kModuleName, "Error",
                   TMessageBoxIcon::Error);
        return;
    }
    binding.Install = EntryPoint<PLONQKHLIB_INSTALL_PROC>(binding.HookLibrary, "InstallKbdHook");
    binding.Uninstall =
        EntryPoint<PLONQKHLIB_UNINSTALL_PROC>(binding.HookLibrary, "UninstallKbdHook");
    binding.SetPoster =
        EntryPoint<PLONQKHLIB_SET_POSTER_PROC>(binding.HookLibrary, "SetKbdHookPoster");
    binding.SetTimedPoster =
        EntryPoint<PLONQKHLIB_SET_TIMED_POSTER_PROC>(binding.HookLibrary, "SetKbdHookTimedPoster");
    binding.Coverage =
        EntryPoint<PLONQKHLIB_COVERAGE_PROC>(binding.HookLibrary, "GetKbdHookCoverage");
    ApplyDelivery(binding);
}

}  // namespace

void LoadHookLibrary() {
    Load(std::nullopt);
}

void LoadHookLibrary(const std::string& Directory) {
    Load(Directory);
}

void SetInProcessDelivery(bool On) {
    TBinding& binding = Binding();
    binding.InProcess = On;
    ApplyDelivery(binding);
}

void FreeHookLibrary() {
    TBinding& binding = Binding();
    binding.Install = nullptr;
    binding.Uninstall = nullptr;
    binding.SetPoster = nullptr;
    binding.SetTimedPoster = nullptr;
    binding.HoldMs = 0;
    binding.Coverage = nullptr;
    binding.HookLibrary.FreeLibrary();
}

bool HookLibraryLoadFailed() {
    return Binding().LoadFailed;
}

int32_t InstallKbdHook(uintptr_t Window, uint32_t Message) {
    const PLONQKHLIB_INSTALL_PROC install = Binding().Install;
    return install ? install(Window, Message) : -1;
}

int32_t UninstallKbdHook(uintptr_t Window) {
    const PLONQKHLIB_UNINSTALL_PROC uninstall = Binding().Uninstall;
    return uninstall ? uninstall(Window) : 0;
}

uint32_t KeyHoldMs() {
    return Binding().HoldMs;
}

int32_t GetKbdHookCoverage(uintptr_t Window) {
    const PLONQKHLIB_COVERAGE_PROC coverage = Binding().Coverage;
    const int32_t result = coverage ? coverage(Window) : 0;
    return result < 0 ? 0 : result;
}

}  // namespace clackwise::plonqkhlib
