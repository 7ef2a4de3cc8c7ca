// TMainForm, the program's one window: it owns the meter, the keyboard
// component, the tray icon and the one-second timer, lays out the controls,
// wires every event to its handler (each run inside the application's
// guard) and runs the start-up and shut-down sequences.
#pragma once

#include <QWidget>
#include <cstdint>
#include <vector>

#include "RateMeter.h"
#include "TrayIcon.h"

class QAction;
class QCheckBox;
class QFrame;
class QGroupBox;
class QLabel;
class QMenu;
class QPushButton;
class QTimer;

namespace clackwise {

class TPaintBox;
class TPlonqKeyboardNotify;
class TSpinEdit;

class TMainForm : public QWidget {
    Q_OBJECT
  public:
    // The client area as designed, and the smallest one the window allows.
    static constexpr int DesignLeft = 155;
    static constexpr int DesignTop = 87;
    static constexpr int DesignClientWidth = 341;
    static constexpr int DesignClientHeight = 233;
    static constexpr int MinClientWidth = 341;
    static constexpr int MinClientHeight = 100;
    // The zoom the graph is given stays within this, so its pixel arithmetic
    // cannot overflow; beyond it every zoom looks the same.
    static constexpr int32_t ZoomLimit = 1000000;

    // Builds the window hidden, then runs the start-up sequence.
    explicit TMainForm(QWidget* Parent = nullptr);
    // Runs the shut-down sequence.
    ~TMainForm() override;

    void FormCreate(QObject* Sender);
    void FormDestroy(QObject* Sender);

    void BMinimizeClick(QObject* Sender);
    void BCloseClick(QObject* Sender);
    void CxxClick(QObject* Sender);
    void CZoomChange(QObject* Sender);
    void CIgnoreModifiersClick(QObject* Sender);
    void KeyNotifyKeyboardMessage(TPlonqKeyboardNotify* Sender, int32_t Key, int32_t lParam,
                                  bool& fDiscard);
    void UpdateTimerTimer(QObject* Sender);
    void BResetClick(QObject* Sender);
    void BoxPaint(QObject* Sender);
    void WMTrayIcon(uint32_t wParam, uint32_t lParam);
    void IconPopupPopup(QObject* Sender);

    // Shut-down step 4 alone, for an exit that bypasses the window's
    // destruction (the X connection lost): errors go to standard error.
    void SaveSettingsOnExit() noexcept;

    const TRateMeter& GetMeter() const { return Meter; }
    int32_t GetZoom() const { return Zoom; }
    const TNotifyIconData& GetIconData() const { return IconData; }
    TTrayIcon& GetTrayIcon() { return TrayIcon; }

  protected:
    void resizeEvent(QResizeEvent* Event) override;
    void showEvent(QShowEvent* Event) override;

  private:
    struct TAnchoredControl {
        QWidget* Control;
        QRect Design;
        bool Left, Top, Right, Bottom;
    };

    void CreateControls();
    void CreateMenu();
    void WireEvents();
    void Anchor(QWidget* Control, bool Left, bool Top, bool Right, bool Bottom);
    void WriteSettingsFile();
    void ShowLabel(QLabel* Label, int32_t Value);

    // Controls
    QFrame* PBox = nullptr;
    TPaintBox* Box = nullptr;
    QGroupBox* GAverages = nullptr;
    QLabel* LC = nullptr;
    QLabel* LA = nullptr;
    QLabel* LM = nullptr;
    QFrame* Bevel1 = nullptr;
    QFrame* Bevel2 = nullptr;
    QFrame* Bevel3 = nullptr;
    QCheckBox* C01 = nullptr;
    QCheckBox* C10 = nullptr;
    QCheckBox* C60 = nullptr;
    QLabel* A01 = nullptr;
    QLabel* A10 = nullptr;
    QLabel* A60 = nullptr;
    QLabel* M01 = nullptr;
    QLabel* M10 = nullptr;
    QLabel* M60 = nullptr;
    QCheckBox* CIgnoreModifiers = nullptr;
    QLabel* LZoom = nullptr;
    TSpinEdit* CZoom = nullptr;
    QPushButton* BMinimize = nullptr;
    QPushButton* BReset = nullptr;
    QPushButton* BClose = nullptr;
    TPlonqKeyboardNotify* KeyNotify = nullptr;
    QTimer* UpdateTimer = nullptr;
    QMenu* IconPopup = nullptr;
    QAction* MShowWindow = nullptr;
    QAction* MReset = nullptr;
    QAction* N1 = nullptr;
    QAction* MQuit = nullptr;

    // State
    TNotifyIconData IconData;
    TTrayIcon TrayIcon;
    TRateMeter Meter;
    int32_t Zoom = 0;
    bool EverShown = false;

    std::vector<TAnchoredControl> Anchored;
};

}  // namespace clackwise
