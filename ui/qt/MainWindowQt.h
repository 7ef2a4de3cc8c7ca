// The main window in Qt Widgets, built from the form's design table: the
// controls at their designed places with their anchors, the paint box, the
// tray icon and its menu, the one-second timer. It is the form logic's view and wires every event
// to the form's handler, each inside the application's guard. Constructing it runs the form's
// start-up sequence; destroying it runs the shut-down sequence.
#pragma once

#include <QWidget>
#include <cstdint>
#include <vector>

#include "platform/qt/StatusBusQt.h"
#include "platform/qt/TrayIconQt.h"
#include "ui/MainForm.h"
#include "ui/MainFormDesign.h"
#include "ui/MainFormView.h"

class QAction;
class QCheckBox;
class QMenu;
class QTimer;

namespace clackwise {

class THistoryWindowQt;
class TNumberLabel;
class TPaintBox;
class TSpinEdit;

class TMainWindow : public QWidget, private TMainFormView {
    Q_OBJECT
  public:
    explicit TMainWindow(QWidget* Parent = nullptr);
    ~TMainWindow() override;

    TMainForm& Form() { return Form_; }
    const TMainForm& Form() const { return Form_; }
    TTrayIcon& GetTrayIcon() { return TrayIcon_; }

  protected:
    void resizeEvent(QResizeEvent* Event) override;
    void showEvent(QShowEvent* Event) override;
    void hideEvent(QHideEvent* Event) override;
    void changeEvent(QEvent* Event) override;

  private:
    void CreateControls();
    void CreateMenu();
    void WireEvents();
    // Every control at its anchored place for the window's size.
    void Layout();
    QWidget* ControlOf(TMainControl Control) const;
    template <class TWidget>
    TWidget* ControlAs(TMainControl Control) const {
        return static_cast<TWidget*>(ControlOf(Control));
    }
    TNumberLabel* LabelOf(TFormLabel Label) const;
    QCheckBox* CheckBoxOf(TFormCheck Check) const;
    void FitNumberLabel(TMainControl Control);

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
    void StatusChanged() override;
    // The typing history's items, below a separator after the four.
    void CreateHistoryMenu();

    // One widget per row of the design, in its order.
    std::vector<QWidget*> Controls_;
    TPaintBox* Box_ = nullptr;  // fills PBox
    TSpinEdit* CZoom_ = nullptr;
    QTimer* UpdateTimer_ = nullptr;
    QMenu* IconPopup_ = nullptr;
    QAction* MShowWindow_ = nullptr;
    QAction* MReset_ = nullptr;
    QAction* MAutostart_ = nullptr;
    QAction* N1_ = nullptr;
    QAction* MQuit_ = nullptr;
    THistoryWindowQt* HistoryWindow_ = nullptr;  // made when first shown
    QAction* MShowHistory_ = nullptr;
    QAction* MRecordHistory_ = nullptr;
    QAction* MDeleteHistory_ = nullptr;
    QAction* MSuggestBreaks_ = nullptr;

    TTrayIcon TrayIcon_;
    // The status interface on the session bus; it asks the form only once
    // the form has started.
    TStatusService StatusService_{[this] { return Form_.Status(); }};
    bool EverShown_ = false;

    // Last: it is made once every control exists.
    TMainForm Form_;
};

}  // namespace clackwise
