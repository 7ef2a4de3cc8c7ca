// The main window in Win32 controls: the view the form logic speaks to. It
// creates the controls at their designed places (scaled to the window's DPI),
// keeps them at their anchors while the window is resized, turns control
// notifications, the timer, the tray callback and the end of the session into
// the form's handlers, and paints the graph from the form's pixel buffer.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/Canvas.h"
#include "ui/MainForm.h"
#include "ui/MainFormView.h"

// After the portable headers: <windows.h> makes macros of names they declare
// as constants (WM_USER, VK_SHIFT, NIM_ADD).
#include "platform/win32/Windows.h"

namespace clackwise {

class TWin32MainWindow final : public TMainFormView {
  public:
    // Creates the window hidden, with every control; throws std::runtime_error
    // when Windows refuses.
    TWin32MainWindow();
    ~TWin32MainWindow() override;
    TWin32MainWindow(const TWin32MainWindow&) = delete;
    TWin32MainWindow& operator=(const TWin32MainWindow&) = delete;

    // The form logic over this view; its start-up sequence runs here.
    void CreateForm();
    // Shows the window unless the settings asked for a hidden start, runs the
    // message loop until the window is closed, then runs the shut-down
    // sequence and destroys the window.
    void Run();

    HWND Handle() const { return Window_; }

    // TMainFormView
    void SetLabelText(TFormLabel Label, const std::string& Text) override;
    bool Checked(TFormCheck Check) const override;
    void SetChecked(TFormCheck Check, bool On) override;
    int32_t ZoomValue() const override;
    void SetZoomValue(int32_t Value) override;
    bool WindowShown() const override;
    bool WindowVisible() const override;
    void ShowWindow() override;
    void HideWindow() override;
    void MinimizeWindow() override;
    void CloseWindow() override;
    uintptr_t WindowHandle() const override;
    void SetShowAtStart(bool Show) override;
    bool AboutToBeShown() const override;
    void RepaintBox() override;
    bool TrayAvailable() const override;
    bool NotifyIcon(uint32_t Message, const TNotifyIconData& Data) override;
    TIconHandle MainIcon() const override;
    void PopupTrayMenu() override;
    void SetShowWindowChecked(bool On) override;
    void SetAutostartChecked(bool On) override;
    void SetTimerEnabled(bool Enabled) override;

  private:
    struct TAnchored {
        HWND Control;
        RECT Design;  // in the window's client area, at 96 DPI
        bool Right, Bottom, StretchX, StretchY;
    };

    static LRESULT CALLBACK MainProc(HWND Window, UINT Msg, WPARAM wParam, LPARAM lParam);
    static LRESULT CALLBACK BoxProc(HWND Window, UINT Msg, WPARAM wParam, LPARAM lParam);
    static LRESULT CALLBACK BevelProc(HWND Window, UINT Msg, WPARAM wParam, LPARAM lParam);
    LRESULT Handle(UINT Msg, WPARAM wParam, LPARAM lParam);

    void CreateControls();
    HWND Add(const wchar_t* Class, const wchar_t* Text, DWORD Style, DWORD ExStyle, RECT Design,
             int Id, bool Right, bool Bottom, bool StretchX, bool StretchY);
    void CreateMenu();
    void Layout();
    void ApplyFont();
    int Scale(int Value) const;
    void OnCommand(int Id, int Code);
    void PaintBox();
    void BringZoomIntoRange();
    void EndSession();
    void Shutdown();

    HWND Window_ = nullptr;
    HWND PBox_ = nullptr;
    HWND Checks_[4] = {};   // C01, C10, C60, CIgnoreModifiers
    HWND Labels_[6] = {};   // A01, A10, A60, M01, M10, M60
    HWND CZoom_ = nullptr;  // the edit field; its up-down control is its buddy
    HWND ZoomArrows_ = nullptr;
    HMENU IconPopup_ = nullptr;
    HFONT Font_ = nullptr;
    UINT Dpi_ = 96;
    UINT TaskbarCreated_ = 0;
    std::vector<TAnchored> Anchored_;
    std::unique_ptr<TMainForm> Form_;
    TCanvas Canvas_;
    TNotifyIconData LastIcon_;
    bool IconAdded_ = false;
    bool ShowAtStart_ = true;
    bool EverShown_ = false;
    bool ShutDown_ = false;
    bool Closing_ = false;
};

}  // namespace clackwise
