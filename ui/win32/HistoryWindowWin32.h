// The "Verlauf" window in Win32 controls, built from its design table: the
// machine and range choices, the recording button, and a canvas control
// that shows the history view's pixels and hands it the keys, the mouse and
// the focus. While it is shown it watches the history folder and shows what
// is written meanwhile, where the user is; while it is hidden nothing of it
// runs. One
// window: Open() shows and raises the one that exists; closing hides it.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/Canvas.h"
#include "ui/history/HistorySource.h"
#include "ui/history/HistoryWindowDesign.h"
#include "ui/history/HistoryWindowHooks.h"
#include "ui/history/HistoryWindowHost.h"

// After the portable headers: <windows.h> makes macros of names they use.
#include "platform/win32/WindowsWin32.h"

namespace clackwise {

class TCanvasFont;
class TFolderWatch;
class THistoryWindowView;
class TMainForm;

class THistoryWindowWin32 {
  public:
    // Creates the window hidden; throws std::runtime_error when Windows refuses.
    THistoryWindowWin32(THistorySource& Source, THistoryWindowHooks Hooks);
    ~THistoryWindowWin32();
    THistoryWindowWin32(const THistoryWindowWin32&) = delete;
    THistoryWindowWin32& operator=(const THistoryWindowWin32&) = delete;

    // Reads the history afresh, shows the window where it was last and
    // gives the canvas the focus.
    void Open();
    // Hides the window as its close box does, keeping its place.
    void Close();

    // The program's history window over the history files in Folder (UTF-8),
    // with the form's recording behind its button.
    static std::unique_ptr<THistoryWindowWin32> MakeForProgram(const std::string& Folder,
                                                               TMainForm& Form);

    HWND Handle() const { return Window_; }
    HWND Control(THistoryControl Control) const;
    THistoryWindowView& View() { return *View_; }

  private:
    static LRESULT CALLBACK WindowProc(HWND Window, UINT Msg, WPARAM wParam, LPARAM lParam);
    static LRESULT CALLBACK CanvasProc(HWND Window, UINT Msg, WPARAM wParam, LPARAM lParam);
    LRESULT OnWindow(UINT Msg, WPARAM wParam, LPARAM lParam);
    // A control's notification, or Esc through the dialog keys.
    void OnCommand(int Id, int Code);
    LRESULT OnCanvas(HWND Canvas, UINT Msg, WPARAM wParam, LPARAM lParam);
    void Layout();
    void Reload();
    void WatchFolder();
    void ShowMachines(const std::vector<std::string>& Machines);
    void ReadEnded();
    void UpdateControls();
    void ScheduleReads();
    void Changed();
    void PaintCanvas();
    int Scale(int Value) const;

    std::unique_ptr<THistorySource> OwnedSource_;  // before everything that reads it
    THistorySource& Source_;
    THistoryWindowHooks Hooks_;
    std::unique_ptr<TCanvasFont> Font_;
    std::unique_ptr<THistoryWindowView> View_;
    TCanvas Canvas_;
    std::unique_ptr<TFolderWatch> Watch_;  // while open
    HWND Window_ = nullptr;
    std::vector<HWND> Controls_;  // in the design's order
    HFONT ControlFont_ = nullptr;
    int Dpi_ = 96;
    int Wheel_ = 0;
    bool Tracking_ = false;
    bool Placed_ = false;
    bool ReadPosted_ = false;
    TMachineList Listed_;  // the machines as last listed
};

}  // namespace clackwise
