// The main window in Win32 controls: the view the form logic speaks to. It
// builds itself from the form's design table: the controls at their designed
// places (scaled to the window's DPI),
// keeps them at their anchors while the window is resized, turns control
// notifications, the timer, the tray callback and the end of the session into
// the form's handlers, and paints the graph from the form's pixel buffer.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/Canvas.h"
#include "platform/win32/WindowsWin32.h"
#include "ui/MainForm.h"
#include "ui/MainFormDesign.h"
#include "ui/MainFormView.h"
#include "ui/win32/HistoryWindowWin32.h"

namespace clackwise {

class TMainWindow final : private TMainFormView {
  public:
    // Creates the window hidden, with every control, and runs the form's
    // start-up sequence; throws std::runtime_error when Windows refuses.
    TMainWindow();
    ~TMainWindow() override;
    TMainWindow(const TMainWindow&) = delete;
    TMainWindow& operator=(const TMainWindow&) = delete;

    TMainForm& Form() { return *Form_; }
    const TMainForm& Form() const { return *Form_; }

    // Shows the window unless the settings asked for a hidden start and runs
    // the message loop until the window is closed; closing runs the shut-down
    // sequence and destroys the window.
    void Run();

    HWND Handle() const { return Window_; }

    // The main window's class, by which another process finds it.
    static constexpr wchar_t ClassName[] = L"ClackwiseMainForm";

  private:
    // The view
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
    bool NotifyIcon(TNotifyIconMessage Message, const TNotifyIconData& Data) override;
    TIconHandle MainIcon() const override;
    void PopupTrayMenu() override;
    void SetShowWindowChecked(bool On) override;
    void SetAutostartChecked(bool On) override;
    void SetTimerEnabled(bool Enabled) override;
    void SetRecordHistoryChecked(bool On) override;
    void SetSuggestBreaksChecked(bool On) override;
    bool ConfirmDeleteHistory() override;
    void ShowHistory(const std::string& Folder) override;

    static LRESULT CALLBACK MainProc(HWND Window, UINT Msg, WPARAM wParam, LPARAM lParam);
    static LRESULT CALLBACK BoxProc(HWND Window, UINT Msg, WPARAM wParam, LPARAM lParam);
    static LRESULT CALLBACK BevelProc(HWND Window, UINT Msg, WPARAM wParam, LPARAM lParam);
    LRESULT Handle(UINT Msg, WPARAM wParam, LPARAM lParam);

    void CreateControls();
    void CreateMenu();
    // The typing history's items, below a separator after the four.
    void CreateHistoryMenu();
    // Every control at its anchored place for the window's size and DPI.
    void Layout();
    // Where the control of row I of the design goes in a client area of Client.
    TBounds PlacedBounds(std::size_t Index, TExtent Client) const;
    // A number still wider than its room (only a hand-edited file gives
    // those) is drawn in a narrower font, at full height, to fit.
    void FitNumberFont(std::size_t Index, TBounds Placed);
    HWND ControlOf(TMainControl Control) const;
    HWND LabelOf(TFormLabel Label) const;
    HWND CheckBoxOf(TFormCheck Check) const;
    // The window's font at the screen's DPI, and the DPI the design is laid
    // out at so that every text fits in it.
    void ApplyFont();
    // What each control's text needs in the window's font, with the
    // control's own edges, boxes and margins.
    std::vector<TExtent> TextNeeds() const;
    // A designed length at the layout's DPI.
    int Scale(int Value) const;
    // A length of the controls' own (edges, boxes, margins) at the screen's DPI.
    int ScaleToScreen(int Value) const;
    void OnCommand(int Id, int Code);
    void PaintBox();
    void BringZoomIntoRange();
    void EndSession();
    void Shutdown();

    HWND Window_ = nullptr;
    // One window per row of the design, in its order; the bevels have none
    // (the group box draws them).
    std::vector<HWND> Controls_;
    HWND PBox_ = nullptr;
    HWND CZoom_ = nullptr;  // the edit field; its up-down control is its buddy
    HWND ZoomArrows_ = nullptr;
    HMENU IconPopup_ = nullptr;
    HFONT Font_ = nullptr;
    std::vector<HFONT> NarrowFonts_;  // per row of the design, where FitNumberFont made one
    UINT Dpi_ = 96;                   // the screen's, for the font
    int LayoutDpi_ = 96;              // the layout's: Dpi_, or more where the font is wider
    UINT TaskbarCreated_ = 0;
    std::unique_ptr<TMainForm> Form_;
    std::unique_ptr<THistoryWindowWin32> HistoryWindow_;  // made when first shown
    TCanvas Canvas_;
    TNotifyIconData LastIcon_;
    bool IconAdded_ = false;
    bool ShowAtStart_ = true;
    bool EverShown_ = false;
    bool ShutDown_ = false;
    HWND Focused_ = nullptr;  // the control that gets the focus back on activation
};

}  // namespace clackwise
