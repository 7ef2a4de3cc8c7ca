// The folder watch on Windows: a thread waits on ReadDirectoryChangesW (the
// folder's names, sizes and writes, which cover SQLite's log too) and a stop
// event, and posts each accepted change to a message window on the GUI
// thread, whose timer waits for the folder to settle.
#include "platform/FolderWatch.h"

#include <array>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

#include "platform/Guard.h"
#include "platform/MessageWindow.h"
#include "platform/win32/TextWin32.h"
#include "platform/win32/WindowsWin32.h"

namespace clackwise {
namespace {

constexpr uint32_t ChangedMessage = WM_APP + 1;
constexpr uint32_t SettledMessage = WM_APP + 2;
constexpr UINT_PTR QuietTimer = 1;

// A timer with its own procedure: the message window's procedure takes only
// the application's messages, so the timer's end reaches it as one. Sent by
// handle, it goes nowhere once the window is gone.
void CALLBACK Settled(HWND Window, UINT, UINT_PTR, DWORD) {
    SendMessage(reinterpret_cast<TWindowHandle>(Window), SettledMessage, 0, 0);
}

class TFolderWatchWin32 final : public TFolderWatch {
  public:
    TFolderWatchWin32(const std::filesystem::path& Folder,
                      std::function<bool(std::string_view Name)> Watched,
                      std::function<void()> Changed)
        : TFolderWatch(Folder, std::move(Watched)), Changed_(std::move(Changed)) {
        try {
            Window_ = std::make_unique<TMessageWindow>(
                [this](uint32_t Msg, uint32_t, uint32_t) { return WindowProc(Msg); });
        } catch (const std::runtime_error&) {
            return;  // not watched
        }
        Folder_ =
            CreateFileW(Folder.c_str(), FILE_LIST_DIRECTORY,
                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                        OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OVERLAPPED, nullptr);
        Stop_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        if (Folder_ == INVALID_HANDLE_VALUE || !Stop_) return;
        Thread_ = std::thread([this] { Watch(); });
    }

    ~TFolderWatchWin32() override {
        if (Thread_.joinable()) {
            SetEvent(Stop_);
            Thread_.join();
        }
        if (Stop_) CloseHandle(Stop_);
        if (Folder_ != INVALID_HANDLE_VALUE) CloseHandle(Folder_);
        Window_.reset();  // what was posted to it goes with it
    }

  private:
    // On the watch's thread until Stop_ is set.
    void Watch() {
        OVERLAPPED Pending{};
        Pending.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        if (!Pending.hEvent) return;
        alignas(DWORD) std::array<BYTE, 16384> Buffer{};
        constexpr DWORD What =
            FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_SIZE | FILE_NOTIFY_CHANGE_LAST_WRITE;
        for (;;) {
            ResetEvent(Pending.hEvent);
            if (!ReadDirectoryChangesW(Folder_, Buffer.data(), static_cast<DWORD>(Buffer.size()),
                                       FALSE, What, nullptr, &Pending, nullptr))
                break;
            const HANDLE Events[] = {Pending.hEvent, Stop_};
            const DWORD Woke = WaitForMultipleObjects(2, Events, FALSE, INFINITE);
            if (Woke != WAIT_OBJECT_0) {
                CancelIo(Folder_);
                DWORD Ignored = 0;
                GetOverlappedResult(Folder_, &Pending, &Ignored, TRUE);
                break;
            }
            DWORD Got = 0;
            if (!GetOverlappedResult(Folder_, &Pending, &Got, FALSE)) break;
            // An overflow (Got 0) lost the names: count it as a change.
            bool Relevant = Got == 0;
            for (DWORD At = 0; !Relevant && At < Got;) {
                const auto* Entry = reinterpret_cast<const FILE_NOTIFY_INFORMATION*>(&Buffer[At]);
                const std::string Name = win32::Narrow(
                    std::wstring(Entry->FileName, Entry->FileNameLength / sizeof(wchar_t)));
                Relevant = Watches(Name);
                if (Entry->NextEntryOffset == 0) break;
                At += Entry->NextEntryOffset;
            }
            if (Relevant) PostMessage(Window_->Handle(), ChangedMessage, 0, 0);
        }
        CloseHandle(Pending.hEvent);
    }

    intptr_t WindowProc(uint32_t Msg) {
        const HWND Window = reinterpret_cast<HWND>(Window_->Handle());
        if (Msg == ChangedMessage) {
            // Not restarted: files that change all the time are compared once
            // a moment, not never.
            if (!Pending_)
                Pending_ =
                    SetTimer(Window, QuietTimer, static_cast<UINT>(Settle.count()), &Settled) != 0;
        } else if (Msg == SettledMessage) {
            KillTimer(Window, QuietTimer);
            Pending_ = false;
            Guarded([&] {
                if (FilesDiffer()) Changed_();
            });
        }
        return 0;
    }

    std::function<void()> Changed_;
    bool Pending_ = false;  // the timer runs
    std::unique_ptr<TMessageWindow> Window_;
    HANDLE Folder_ = INVALID_HANDLE_VALUE;
    HANDLE Stop_ = nullptr;
    std::thread Thread_;
};

}  // namespace

std::unique_ptr<TFolderWatch> TFolderWatch::Start(
    const std::filesystem::path& Folder, std::function<bool(std::string_view Name)> Watched,
    std::function<void()> Changed) {
    return std::make_unique<TFolderWatchWin32>(Folder, std::move(Watched), std::move(Changed));
}

}  // namespace clackwise
