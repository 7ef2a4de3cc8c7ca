#include "Main.h"

#include <QAction>
#include <QCheckBox>
#include <QFile>
#include <QFontDatabase>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QResizeEvent>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdio>

#include "Application.h"
#include "Graph.h"
#include "PaintBox.h"
#include "PlonqKbdNtfy.h"
#include "Settings.h"
#include "SpinEdit.h"
#include "TickClock.h"
#include "TrayTip.h"

namespace clackwise {

namespace {

constexpr uint32_t TrayIconId = 2069;

// Tahoma 8 point at 96 dpi is 11 pixels high. Debian's fonts-wine carries a
// Tahoma outside fontconfig's folders; without it the desktop's sans serif
// stands in at the same pixel size.
QFont FormFont() {
    static const bool HaveTahoma = [] {
        if (QFontDatabase::hasFamily(QStringLiteral("Tahoma"))) return true;
        for (const char* Path :
             {"/usr/share/wine/fonts/tahoma.ttf", "/usr/share/wine/fonts/tahomabd.ttf"})
            if (QFile::exists(QString::fromLatin1(Path)))
                QFontDatabase::addApplicationFont(QString::fromLatin1(Path));
        return QFontDatabase::hasFamily(QStringLiteral("Tahoma"));
    }();
    QFont Font = HaveTahoma ? QFont(QStringLiteral("Tahoma"))
                            : QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    Font.setPixelSize(11);
    return Font;
}

// A lowered line along the top or the left edge of its rectangle: a shadow
// line and a highlight line beside it.
class TBevel : public QFrame {
  public:
    TBevel(QWidget* Parent, Shape Line) : QFrame(Parent) { setFrameShape(Line); }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter Painter(this);
        const QColor Shadow = palette().color(QPalette::Dark);
        const QColor Highlight = palette().color(QPalette::Light);
        if (frameShape() == HLine) {
            Painter.fillRect(0, 0, width(), 1, Shadow);
            Painter.fillRect(0, 1, width(), 1, Highlight);
        } else {
            Painter.fillRect(0, 0, 1, height(), Shadow);
            Painter.fillRect(1, 0, 1, height(), Highlight);
        }
    }
};

template <class TControl>
TControl* Place(TControl* Control, const char* Name, int Left, int Top, int Width, int Height) {
    Control->setObjectName(QString::fromLatin1(Name));
    Control->setGeometry(Left, Top, Width, Height);
    return Control;
}

QLabel* MakeLabel(QWidget* Parent, const char* Name, const QString& Caption, QRect Bounds,
                  Qt::Alignment Horizontal) {
    auto* Label = Place(new QLabel(Caption, Parent), Name, Bounds.x(), Bounds.y(), Bounds.width(),
                        Bounds.height());
    Label->setAlignment(Horizontal | Qt::AlignTop);
    return Label;
}

QCheckBox* MakeCheckBox(QWidget* Parent, const char* Name, const QString& Caption, QRect Bounds,
                        bool Checked) {
    auto* Box = Place(new QCheckBox(Caption, Parent), Name, Bounds.x(), Bounds.y(), Bounds.width(),
                      Bounds.height());
    Box->setChecked(Checked);
    return Box;
}

QPushButton* MakeButton(QWidget* Parent, const char* Name, const QString& Caption, QRect Bounds) {
    auto* Button = Place(new QPushButton(Caption, Parent), Name, Bounds.x(), Bounds.y(),
                         Bounds.width(), Bounds.height());
    Button->setAutoDefault(false);
    return Button;
}

bool TrayAvailable() {
    return QSystemTrayIcon::isSystemTrayAvailable();
}

}  // namespace

TMainForm::TMainForm(QWidget* Parent)
    : QWidget(Parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("MainForm"));
    setWindowTitle(QStringLiteral("Clackwise"));
    setWindowIcon(LoadMainIcon());
    setFont(FormFont());
    QPalette Face = palette();
    Face.setColor(QPalette::Window, Face.color(QPalette::Button));
    setPalette(Face);
    setAutoFillBackground(true);

    // Frameless positions are the client area's; a window manager puts the
    // frame's corner there.
    resize(DesignClientWidth, DesignClientHeight);
    move(DesignLeft, DesignTop);
    setMinimumSize(MinClientWidth, MinClientHeight);

    CreateControls();
    CreateMenu();
    WireEvents();
    PBox->setFocus();

    Guarded([this] { FormCreate(this); });
}

TMainForm::~TMainForm() {
    Guarded([this] { FormDestroy(this); });
    // Nothing may reach the handlers while the controls are torn down.
    for (QObject* Child : findChildren<QObject*>())
        QObject::disconnect(Child, nullptr, this, nullptr);
    KeyNotify->OnKeyboardMessage = nullptr;
    Box->OnPaint = nullptr;
    TrayIcon.OnCallback = nullptr;
}

void TMainForm::CreateControls() {
    PBox = Place(new QFrame(this), "PBox", 4, 4, 333, 125);
    PBox->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    PBox->setLineWidth(2);
    PBox->setFocusPolicy(Qt::ClickFocus);
    QPalette Black = PBox->palette();
    Black.setColor(QPalette::Window, Qt::black);
    PBox->setPalette(Black);
    PBox->setAutoFillBackground(true);
    Box = new TPaintBox(PBox);
    Box->setObjectName(QStringLiteral("Box"));
    auto* Fill = new QVBoxLayout(PBox);
    Fill->setContentsMargins(0, 0, 0, 0);
    Fill->addWidget(Box);
    Anchor(PBox, true, true, true, true);

    GAverages = Place(new QGroupBox(QStringLiteral("Gleitender Durchschnitt (chars/min)"), this),
                      "GAverages", 4, 136, 185, 93);
    Anchor(GAverages, true, false, false, true);
    LC = MakeLabel(GAverages, "LC", QStringLiteral("Intervall"), {26, 20, 40, 13}, Qt::AlignLeft);
    LA = MakeLabel(GAverages, "LA", QStringLiteral("Mom"), {104, 20, 25, 13}, Qt::AlignRight);
    LM = MakeLabel(GAverages, "LM", QStringLiteral("Max"), {144, 20, 25, 13}, Qt::AlignRight);
    Bevel1 = Place(new TBevel(GAverages, QFrame::HLine), "Bevel1", 24, 36, 153, 9);
    Bevel2 = Place(new TBevel(GAverages, QFrame::VLine), "Bevel2", 96, 20, 9, 65);
    Bevel3 = Place(new TBevel(GAverages, QFrame::VLine), "Bevel3", 136, 20, 9, 65);
    C01 = MakeCheckBox(GAverages, "C01", QStringLiteral("1 sec"), {8, 39, 57, 17}, false);
    C10 = MakeCheckBox(GAverages, "C10", QStringLiteral("10 sec"), {8, 55, 57, 17}, true);
    C60 = MakeCheckBox(GAverages, "C60", QStringLiteral("1 min"), {8, 71, 57, 17}, true);
    const QString Zero = QStringLiteral("0");
    A01 = MakeLabel(GAverages, "A01", Zero, {104, 40, 25, 13}, Qt::AlignRight);
    A10 = MakeLabel(GAverages, "A10", Zero, {104, 56, 25, 13}, Qt::AlignRight);
    A60 = MakeLabel(GAverages, "A60", Zero, {104, 72, 25, 13}, Qt::AlignRight);
    M01 = MakeLabel(GAverages, "M01", Zero, {144, 40, 25, 13}, Qt::AlignRight);
    M10 = MakeLabel(GAverages, "M10", Zero, {144, 56, 25, 13}, Qt::AlignRight);
    M60 = MakeLabel(GAverages, "M60", Zero, {144, 72, 25, 13}, Qt::AlignRight);

    CIgnoreModifiers =
        MakeCheckBox(this, "CIgnoreModifiers", QStringLiteral("Shift, Alt, Strg ignorieren"),
                     {196, 136, 145, 17}, true);
    Anchor(CIgnoreModifiers, true, false, false, true);
    LZoom = MakeLabel(this, "LZoom", QStringLiteral("Zoom"), {198, 177, 26, 13}, Qt::AlignLeft);
    Anchor(LZoom, true, false, false, true);
    CZoom = Place(new TSpinEdit(this), "CZoom", 228, 174, 35, 22);
    CZoom->SetRange(1, 10);
    CZoom->SetValue(2);
    Anchor(CZoom, true, false, false, true);
    BMinimize = MakeButton(this, "BMinimize", QStringLiteral("Minimieren"), {270, 172, 67, 25});
    Anchor(BMinimize, false, false, true, true);
    BReset = MakeButton(this, "BReset", QStringLiteral("Reset"), {196, 204, 67, 25});
    Anchor(BReset, true, false, false, true);
    BClose = MakeButton(this, "BClose", QStringLiteral("Schließen"), {270, 204, 67, 25});
    Anchor(BClose, false, false, true, true);

    QWidget* TabOrder[] = {CIgnoreModifiers, C01, C10, C60, BReset, PBox, CZoom, BMinimize, BClose};
    for (size_t i = 1; i < std::size(TabOrder); ++i)
        QWidget::setTabOrder(TabOrder[i - 1], TabOrder[i]);

    KeyNotify = new TPlonqKeyboardNotify(this);
    KeyNotify->setObjectName(QStringLiteral("KeyNotify"));
    UpdateTimer = new QTimer(this);
    UpdateTimer->setObjectName(QStringLiteral("UpdateTimer"));
    UpdateTimer->setInterval(1000);
}

void TMainForm::CreateMenu() {
    IconPopup = new QMenu(this);
    IconPopup->setObjectName(QStringLiteral("IconPopup"));
    MShowWindow = IconPopup->addAction(QStringLiteral("Clackwise &anzeigen"));
    MShowWindow->setObjectName(QStringLiteral("MShowWindow"));
    MShowWindow->setCheckable(true);
    QFont Bold = MShowWindow->font();
    Bold.setBold(true);
    MShowWindow->setFont(Bold);
    IconPopup->setDefaultAction(MShowWindow);
    MReset = IconPopup->addAction(QStringLiteral("&Zurücksetzen"));
    MReset->setObjectName(QStringLiteral("MReset"));
    N1 = IconPopup->addSeparator();
    N1->setObjectName(QStringLiteral("N1"));
    MQuit = IconPopup->addAction(QStringLiteral("&Beenden"));
    MQuit->setObjectName(QStringLiteral("MQuit"));
    TrayIcon.SetHostMenu(IconPopup);
}

void TMainForm::WireEvents() {
    const auto Wire = [this](void (TMainForm::*Handler)(QObject*), QObject* Sender) {
        return [this, Handler, Sender] { Guarded([&] { (this->*Handler)(Sender); }); };
    };
    connect(BMinimize, &QPushButton::clicked, this, Wire(&TMainForm::BMinimizeClick, BMinimize));
    connect(BReset, &QPushButton::clicked, this, Wire(&TMainForm::BResetClick, BReset));
    connect(BClose, &QPushButton::clicked, this, Wire(&TMainForm::BCloseClick, BClose));
    for (QCheckBox* Series : {C01, C10, C60})
        connect(Series, &QCheckBox::clicked, this, Wire(&TMainForm::CxxClick, Series));
    connect(CIgnoreModifiers, &QCheckBox::clicked, this,
            Wire(&TMainForm::CIgnoreModifiersClick, CIgnoreModifiers));
    connect(CZoom, &TSpinEdit::Change, this, Wire(&TMainForm::CZoomChange, CZoom));
    connect(UpdateTimer, &QTimer::timeout, this, Wire(&TMainForm::UpdateTimerTimer, UpdateTimer));
    connect(MShowWindow, &QAction::triggered, this, Wire(&TMainForm::BMinimizeClick, MShowWindow));
    connect(MReset, &QAction::triggered, this, Wire(&TMainForm::BResetClick, MReset));
    connect(MQuit, &QAction::triggered, this, Wire(&TMainForm::BCloseClick, MQuit));
    connect(IconPopup, &QMenu::aboutToShow, this, Wire(&TMainForm::IconPopupPopup, IconPopup));

    Box->OnPaint = [this](QObject* Sender) { Guarded([&] { BoxPaint(Sender); }); };
    KeyNotify->OnKeyboardMessage = [this](TPlonqKeyboardNotify* Sender, int32_t Key, int32_t lParam,
                                          bool& fDiscard) {
        Guarded([&] { KeyNotifyKeyboardMessage(Sender, Key, lParam, fDiscard); });
    };
    TrayIcon.OnCallback = [this](uint32_t Msg, uint32_t wParam, uint32_t lParam) {
        if (Msg == IconData.uCallbackMessage) Guarded([&] { WMTrayIcon(wParam, lParam); });
    };
}

void TMainForm::Anchor(QWidget* Control, bool Left, bool Top, bool Right, bool Bottom) {
    Anchored.push_back({Control, Control->geometry(), Left, Top, Right, Bottom});
}

void TMainForm::showEvent(QShowEvent* Event) {
    EverShown = true;
    QWidget::showEvent(Event);
}

void TMainForm::resizeEvent(QResizeEvent* Event) {
    // Anchored edges keep their distance to the same edges of the window;
    // a control anchored on both sides stretches (never below zero).
    const int GrowX = Event->size().width() - DesignClientWidth;
    const int GrowY = Event->size().height() - DesignClientHeight;
    for (const TAnchoredControl& A : Anchored) {
        QRect Bounds = A.Design;
        if (A.Right) {
            if (A.Left)
                Bounds.setWidth(std::max(0, A.Design.width() + GrowX));
            else
                Bounds.moveLeft(A.Design.left() + GrowX);
        }
        if (A.Bottom) {
            if (A.Top)
                Bounds.setHeight(std::max(0, A.Design.height() + GrowY));
            else
                Bounds.moveTop(A.Design.top() + GrowY);
        }
        A.Control->setGeometry(Bounds);
    }
    QWidget::resizeEvent(Event);
}

void TMainForm::FormCreate(QObject*) {
    BResetClick(nullptr);

    const TSettings Stored = ReadSettings();
    if (Application) {
        Application->ShowMainForm = !Stored.Minimized;
        // Hidden with no tray to bring it back, the window would be out of
        // reach for good.
        if (Stored.Minimized && !TrayAvailable()) {
            std::fputs("clackwise: no system tray to start hidden in; showing the window\n",
                       stderr);
            Application->ShowMainForm = true;
        }
    }
    CIgnoreModifiers->setChecked(Stored.IgnoreModifiers);
    CZoom->SetValue(Stored.Zoom);
    Meter.Max01 = Stored.Max01;
    ShowLabel(M01, Meter.Max01);
    Meter.Max10 = Stored.Max10;
    ShowLabel(M10, Meter.Max10);
    Meter.Max60 = Stored.Max60;
    ShowLabel(M60, Meter.Max60);

    CIgnoreModifiersClick(this);
    CZoomChange(this);

    Meter.KeyHead = TRateMeter::KeySlots - 1;

    IconData.cbSize = 88;
    IconData.hWnd = static_cast<uint32_t>(winId());
    IconData.uID = TrayIconId;
    IconData.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    IconData.uCallbackMessage = WM_USER + TrayIconId;
    IconData.hIcon = LoadMainIcon();
    InitTrayTip(IconData.szTip);
    TrayIcon.Shell_NotifyIcon(NIM_ADD, IconData);

    KeyNotify->SetEnabled(true);

    UpdateTimer->start();
}

void TMainForm::FormDestroy(QObject*) {
    UpdateTimer->stop();
    KeyNotify->SetEnabled(false);
    TrayIcon.Shell_NotifyIcon(NIM_DELETE, IconData);
    WriteSettingsFile();
}

void TMainForm::WriteSettingsFile() {
    TSettings Values;
    // Ended before the loop could show it (during a start-up message box),
    // the window counts as shown if it was about to be.
    const bool AboutToBeShown = !EverShown && Application && Application->ShowMainForm;
    Values.Minimized = !isVisible() && !AboutToBeShown;
    Values.IgnoreModifiers = Meter.IgnoreModifiers;
    Values.Zoom = Zoom;
    Values.Max01 = Meter.Max01;
    Values.Max10 = Meter.Max10;
    Values.Max60 = Meter.Max60;
    WriteSettings(Values);
}

void TMainForm::SaveSettingsOnExit() noexcept {
    try {
        WriteSettingsFile();
    } catch (...) {
        std::fprintf(stderr, "clackwise: %s\n", CurrentExceptionMessage().c_str());
    }
}

void TMainForm::ShowLabel(QLabel* Label, int32_t Value) {
    Label->setText(QString::number(Value));
}

void TMainForm::BMinimizeClick(QObject*) {
    if (!isVisible()) {
        setWindowState(windowState() & ~Qt::WindowMinimized);
        show();
        raise();
        activateWindow();
    } else if (TrayAvailable()) {
        hide();  // its taskbar entry goes with it; the tray icon brings it back
    } else {
        // Hidden with no tray icon, nothing could bring it back: keep it on
        // the taskbar instead.
        showMinimized();
    }
}

void TMainForm::BCloseClick(QObject*) {
    close();
}

void TMainForm::CxxClick(QObject*) {
    Box->update();
}

void TMainForm::CZoomChange(QObject*) {
    Zoom = std::clamp(CZoom->Value(), -ZoomLimit, ZoomLimit);
    Box->update();
}

void TMainForm::CIgnoreModifiersClick(QObject*) {
    Meter.IgnoreModifiers = CIgnoreModifiers->isChecked();
}

void TMainForm::KeyNotifyKeyboardMessage(TPlonqKeyboardNotify*, int32_t Key, int32_t lParam,
                                         bool&) {
    // fDiscard stays false: every keystroke goes on to its application.
    Meter.KeyboardMessage(Key, lParam, GetTickCount());
}

void TMainForm::UpdateTimerTimer(QObject*) {
    const TTickResult Sample = Meter.Tick(GetTickCount());
    ShowLabel(A01, Sample.Rate01);
    ShowLabel(A10, Sample.Rate10);
    ShowLabel(A60, Sample.Rate60);
    if (Sample.Max01Changed) ShowLabel(M01, Meter.Max01);
    if (Sample.Max10Changed) ShowLabel(M10, Meter.Max10);
    if (Sample.Max60Changed) ShowLabel(M60, Meter.Max60);
    BuildTrayTip(IconData.szTip, Sample.Rate01, Sample.Rate10, Sample.Rate60, Meter.Max01,
                 Meter.Max10, Meter.Max60);
    TrayIcon.Shell_NotifyIcon(NIM_MODIFY, IconData);
    if (isVisible()) Box->update();
}

void TMainForm::BResetClick(QObject* Sender) {
    Meter.Reset();
    for (QLabel* Label : {A01, M01, A10, M10, A60, M60}) ShowLabel(Label, 0);
    if (Sender) Box->update();
}

void TMainForm::BoxPaint(QObject*) {
    DrawGraph(Box->Canvas(), Meter,
              TGraphSeries{C01->isChecked(), C10->isChecked(), C60->isChecked()}, Zoom);
}

void TMainForm::WMTrayIcon(uint32_t, uint32_t lParam) {
    if (lParam == WM_LBUTTONDBLCLK)
        BMinimizeClick(this);
    else if (lParam == WM_RBUTTONUP)
        IconPopup->popup(TTrayIcon::GetCursorPos());
}

void TMainForm::IconPopupPopup(QObject*) {
    MShowWindow->setChecked(isVisible());
}

}  // namespace clackwise
