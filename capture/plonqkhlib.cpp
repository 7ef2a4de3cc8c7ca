#include "capture/plonqkhlib.h"

#include <algorithm>
#include <filesystem>
#include <optional>

#include "platform/DynamicLibrary.h"
#include "platform/MessageBox.h"
#include "platform/MessageWindow.h"
#include "platform/ProgramLog.h"
#include "platform/TickClock.h"
#include "plonqkhlib/HookInterface.h"

namespace clackwise::plonqkhlib {

namespace {

constexpr const char* ModuleName = "PLONQKHLIB";
constexpr const char* Module = "plonqkhlib";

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
    static TBinding Binding;
    return Binding;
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
constexpr uint32_t MaxHoldMs = 250;

void ApplyDelivery(TBinding& Binding) {
    if (Binding.SetPoster) Binding.SetPoster(Binding.InProcess ? &PostToOwnWindow : nullptr);
    Binding.HoldMs = 0;
    if (Binding.SetTimedPoster)
        Binding.HoldMs = std::min(
            Binding.SetTimedPoster(Binding.InProcess ? &PostToOwnWindowAt : nullptr), MaxHoldMs);
}

template <class TProc>
TProc EntryPoint(const TDynamicLibrary& Library, const char* Name) {
    return reinterpret_cast<TProc>(Library.GetProcAddress(Name));
}

void Load(const std::optional<std::string>& Directory) {
    TBinding& Bound = Binding();
    if (Bound.HookLibrary.Loaded()) return;
    bool Loaded;
    if (Directory) {
        const std::filesystem::path File =
            std::filesystem::absolute(*Directory) / TDynamicLibrary::ModuleFileName(Module);
        Loaded = Bound.HookLibrary.LoadLibrary(File.string());
    } else {
        Loaded = Bound.HookLibrary.LoadModule(Module);
    }
    Bound.LoadFailed = !Loaded;
    if (!Loaded) {
        LogLine(Bound.HookLibrary.Error());
        MessageBox(std::string("Could not load DLL: ") + ModuleName, "Error",
                   TMessageBoxIcon::Error);
        return;
    }
    Bound.Install = EntryPoint<PLONQKHLIB_INSTALL_PROC>(Bound.HookLibrary, "InstallKbdHook");
    Bound.Uninstall = EntryPoint<PLONQKHLIB_UNINSTALL_PROC>(Bound.HookLibrary, "UninstallKbdHook");
    Bound.SetPoster = EntryPoint<PLONQKHLIB_SET_POSTER_PROC>(Bound.HookLibrary, "SetKbdHookPoster");
    Bound.SetTimedPoster =
        EntryPoint<PLONQKHLIB_SET_TIMED_POSTER_PROC>(Bound.HookLibrary, "SetKbdHookTimedPoster");
    Bound.Coverage = EntryPoint<PLONQKHLIB_COVERAGE_PROC>(Bound.HookLibrary, "GetKbdHookCoverage");
    ApplyDelivery(Bound);
}

}  // namespace

void LoadHookLibrary() {
    Load(std::nullopt);
}

void LoadHookLibrary(const std::string& Directory) {
    Load(Directory);
}

void SetInProcessDelivery(bool On) {
    TBinding& Bound = Binding();
    Bound.InProcess = On;
    ApplyDelivery(Bound);
}

void FreeHookLibrary() {
    TBinding& Bound = Binding();
    Bound.Install = nullptr;
    Bound.Uninstall = nullptr;
    Bound.SetPoster = nullptr;
    Bound.SetTimedPoster = nullptr;
    Bound.HoldMs = 0;
    Bound.Coverage = nullptr;
    Bound.HookLibrary.FreeLibrary();
}

bool HookLibraryLoadFailed() {
    return Binding().LoadFailed;
}

int32_t InstallKbdHook(uintptr_t Window, uint32_t Message) {
    const PLONQKHLIB_INSTALL_PROC Install = Binding().Install;
    return Install ? Install(Window, Message) : -1;
}

int32_t UninstallKbdHook(uintptr_t Window) {
    const PLONQKHLIB_UNINSTALL_PROC Uninstall = Binding().Uninstall;
    return Uninstall ? Uninstall(Window) : 0;
}

uint32_t KeyHoldMs() {
    return Binding().HoldMs;
}

int32_t GetKbdHookCoverage(uintptr_t Window) {
    const PLONQKHLIB_COVERAGE_PROC Coverage = Binding().Coverage;
    const int32_t Result = Coverage ? Coverage(Window) : 0;
    return Result < 0 ? 0 : Result;
}

}  // namespace clackwise::plonqkhlib
