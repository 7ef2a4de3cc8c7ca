// plonqkhlib.dll with its low-level hook source, fed by SendInput as a second
// program would type: presses, repeats and releases reach the window as
// message 1060 with the flag word, left and right modifiers alike.
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <vector>

#include "platform/DynamicLibrary.h"
#include "plonqkhlib/HookInterface.h"

namespace {

struct TPosted {
    uint32_t Key;
    uint32_t Flags;
};

std::vector<TPosted> Received;

LRESULT CALLBACK Collect(HWND Window, UINT Msg, WPARAM wParam, LPARAM lParam) {
    if (Msg == PLONQKHLIB_WM_KBDNOTIFY) {
        Received.push_back({static_cast<uint32_t>(wParam), static_cast<uint32_t>(lParam)});
        return 0;
    }
    return DefWindowProcW(Window, Msg, wParam, lParam);
}

class HookLibraryTest : public ::testing::Test {
  protected:
    void SetUp() override {
        Received.clear();
        WNDCLASSW Class{};
        Class.lpfnWndProc = &Collect;
        Class.hInstance = GetModuleHandleW(nullptr);
        Class.lpszClassName = L"ClackwiseHookLibraryTest";
        RegisterClassW(&Class);
        Window = CreateWindowExW(0, Class.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                 Class.hInstance, nullptr);
        ASSERT_NE(Window, nullptr);
        // The DLL beside this program, as the program finds its own.
        ASSERT_TRUE(Library.LoadModule("plonqkhlib")) << Library.Error();
        Install =
            reinterpret_cast<PLONQKHLIB_INSTALL_PROC>(Library.GetProcAddress("InstallKbdHook"));
        Uninstall =
            reinterpret_cast<PLONQKHLIB_UNINSTALL_PROC>(Library.GetProcAddress("UninstallKbdHook"));
        ASSERT_TRUE(Install && Uninstall);
    }
    void TearDown() override { DestroyWindow(Window); }

    uintptr_t Handle() const { return reinterpret_cast<uintptr_t>(Window); }

    static void Send(WORD VirtualKey, WORD ScanCode, DWORD Flags) {
        INPUT Input{};
        Input.type = INPUT_KEYBOARD;
        Input.ki.wVk = VirtualKey;
        Input.ki.wScan = ScanCode;
        Input.ki.dwFlags = Flags;
        ASSERT_EQ(SendInput(1, &Input, sizeof Input), 1u);
    }

    // Pumps this thread's messages until Count notifications are in, or Limit passes.
    static void WaitFor(std::size_t Count,
                        std::chrono::milliseconds Limit = std::chrono::seconds(5)) {
        const auto Deadline = std::chrono::steady_clock::now() + Limit;
        MSG Message;
        while (Received.size() < Count && std::chrono::steady_clock::now() < Deadline) {
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
            while (PeekMessageW(&Message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&Message);
        }
    }

    HWND Window = nullptr;
    clackwise::TDynamicLibrary Library;
    PLONQKHLIB_INSTALL_PROC Install = nullptr;
    PLONQKHLIB_UNINSTALL_PROC Uninstall = nullptr;
};

TEST_F(HookLibraryTest, ReportsPressRepeatReleaseWithTheFlagWord) {
    ASSERT_EQ(Install(Handle(), PLONQKHLIB_WM_KBDNOTIFY), 0);
    EXPECT_EQ(Install(Handle(), PLONQKHLIB_WM_KBDNOTIFY), -1);  // once per window

    Send('A', 0x1E, 0);
    Send('A', 0x1E, 0);  // held: the second press is a repeat
    Send('A', 0x1E, KEYEVENTF_KEYUP);
    Send('A', 0x1E, KEYEVENTF_KEYUP);  // no longer down: not reported
    Send(VK_RSHIFT, 0x36, 0);
    Send(VK_RSHIFT, 0x36, KEYEVENTF_KEYUP);
    Send(VK_RCONTROL, 0x1D, KEYEVENTF_EXTENDEDKEY);
    Send(VK_RCONTROL, 0x1D, KEYEVENTF_EXTENDEDKEY | KEYEVENTF_KEYUP);
    WaitFor(7);

    const std::vector<std::pair<uint32_t, uint32_t>> Expected{
        {'A', 0x001E0001u},
        {'A', 0x401E0001u},
        {'A', 0xC01E0001u},
        {PLONQKHLIB_VK_SHIFT, 0x00360001u},
        {PLONQKHLIB_VK_SHIFT, 0xC0360001u},
        {PLONQKHLIB_VK_CONTROL, 0x011D0001u},
        {PLONQKHLIB_VK_CONTROL, 0xC11D0001u},
    };
    ASSERT_EQ(Received.size(), Expected.size());
    for (std::size_t I = 0; I < Expected.size(); ++I) {
        EXPECT_EQ(Received[I].Key, Expected[I].first) << "event " << I;
        EXPECT_EQ(Received[I].Flags, Expected[I].second) << "event " << I;
    }

    // Once uninstalled, nothing more arrives.
    EXPECT_EQ(Uninstall(Handle()), 0);
    EXPECT_EQ(Uninstall(Handle()), -1);
    Send('B', 0x30, 0);
    Send('B', 0x30, KEYEVENTF_KEYUP);
    WaitFor(Expected.size() + 1, std::chrono::milliseconds(500));
    EXPECT_EQ(Received.size(), Expected.size());
}

TEST_F(HookLibraryTest, BackspaceAndDeleteCarryTheEraseFlagAndNoOtherKeyDoes) {
    ASSERT_EQ(Install(Handle(), PLONQKHLIB_WM_KBDNOTIFY), 0);
    const struct {
        WORD Key, Scan;
        DWORD Extended;
        bool Erase;
    } Keys[] = {
        {VK_BACK, 0x0E, 0, true},   {VK_DELETE, 0x53, KEYEVENTF_EXTENDEDKEY, true},
        {'X', 0x2D, 0, false},      {VK_INSERT, 0x52, KEYEVENTF_EXTENDEDKEY, false},
        {VK_SPACE, 0x39, 0, false}, {VK_OEM_PERIOD, 0x34, 0, false},
    };
    for (const auto& Key : Keys) {
        Send(Key.Key, Key.Scan, Key.Extended);
        Send(Key.Key, Key.Scan, Key.Extended | KEYEVENTF_KEYUP);
    }
    WaitFor(2 * std::size(Keys));
    ASSERT_EQ(Received.size(), 2 * std::size(Keys));
    for (std::size_t I = 0; I < Received.size(); ++I) {
        EXPECT_EQ(Received[I].Key, Keys[I / 2].Key) << "event " << I;
        EXPECT_EQ((Received[I].Flags & PLONQKHLIB_KF_ERASE) != 0, Keys[I / 2].Erase)
            << "event " << I;
    }
    EXPECT_EQ(Uninstall(Handle()), 0);
}

TEST_F(HookLibraryTest, RefusesWhatIsNotAWindow) {
    EXPECT_EQ(Install(0, PLONQKHLIB_WM_KBDNOTIFY), -1);
    DestroyWindow(Window);
    EXPECT_EQ(Install(Handle(), PLONQKHLIB_WM_KBDNOTIFY), -1);
}

}  // namespace
