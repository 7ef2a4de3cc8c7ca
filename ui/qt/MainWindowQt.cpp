#include "ui/qt/MainWindowQt.h"

#include <QAction>
#include <QCheckBox>
#include <QFile>
#include <QFontDatabase>
#include <QFontMetrics>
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

#include "platform/MessageWindow.h"
#include "platform/qt/ApplicationQt.h"
#include "platform/qt/SpinEdit.h"
#include "ui/qt/NumberLabel.h"
#include "ui/qt/PaintBox.h"

namespace clackwise {

namespace {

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
    static constexpr int LineWidth = 2;

    TBevel(QWidget* Parent, Shape Line) : QFrame(Parent) { setFrameShape(Line); }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter Painter(this);
        const QColor Dark = palette().color(QPalette::Dark);
        const QColor Light = palette().color(QPalette::Light);
        if (frameShape() == HLine) {
            Painter.fillRect(0, 0, width(), 1, Dark);
            Painter.fillRect(0, 1, width(), 1, Light);
        } else {
            Painter.fillRect(0, 0, 1, height(), Dark);
            Painter.fillRect(1, 0, 1, height(), Light);
        }
    }
};

// Where a number label was designed to be, kept on the label.
constexpr const char* DesignedBounds = "DesignedBounds";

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

TNumberLabel* MakeNumberLabel(QWidget* Parent, const char* Name, const QString& Caption,
                              QRect Bounds, Qt::Alignment Horizontal) {
    auto* Label = Place(new TNumberLabel(Caption, Parent), Name, Bounds.x(), Bounds.y(),
                        Bounds.width(), Bounds.height());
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

}  // namespace

TMainWindow::TMainWindow(QWidget* Parent)
    : QWidget(Parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      Form_(*this) {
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
    resize(TMainForm::DesignClientWidth, TMainForm::DesignClientHeight);
    move(TMainForm::DesignLeft, TMainForm::DesignTop);
    setMinimumSize(TMainForm::MinClientWidth, TMainForm::MinClientHeight);

    CreateControls();
    CreateMenu();
    WireEvents();
    PBox->setFocus();

    Guarded([this] { Form_.FormCreate(this); });
}

TMainWindow::~TMainWindow() {
    Guarded([this] { Form_.FormDestroy(this); });
    // Nothing may reach the handlers while the controls are torn down.
    for (QObject* Child : findChildren<QObject*>())
        QObject::disconnect(Child, nullptr, this, nullptr);
    Box->OnPaint = nullptr;
    TrayIcon.OnCallback = nullptr;
}

void TMainWindow::CreateControls() {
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
    A01 = MakeNumberLabel(GAverages, "A01", Zero, {104, 40, 25, 13}, Qt::AlignRight);
    A10 = MakeNumberLabel(GAverages, "A10", Zero, {104, 56, 25, 13}, Qt::AlignRight);
    A60 = MakeNumberLabel(GAverages, "A60", Zero, {104, 72, 25, 13}, Qt::AlignRight);
    M01 = MakeNumberLabel(GAverages, "M01", Zero, {144, 40, 25, 13}, Qt::AlignRight);
    M10 = MakeNumberLabel(GAverages, "M10", Zero, {144, 56, 25, 13}, Qt::AlignRight);
    M60 = MakeNumberLabel(GAverages, "M60", Zero, {144, 72, 25, 13}, Qt::AlignRight);
    for (QLabel* Number : {A01, A10, A60, M01, M10, M60})
        Number->setProperty(DesignedBounds, Number->geometry());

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

    UpdateTimer = new QTimer(this);
    UpdateTimer->setObjectName(QStringLiteral("UpdateTimer"));
    UpdateTimer->setInterval(1000);
}

void TMainWindow::CreateMenu() {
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
    MAutostart = IconPopup->addAction(QStringLiteral("Beim Anmelden &starten"));
    MAutostart->setObjectName(QStringLiteral("MAutostart"));
    MAutostart->setCheckable(true);
    N1 = IconPopup->addSeparator();
    N1->setObjectName(QStringLiteral("N1"));
    MQuit = IconPopup->addAction(QStringLiteral("&Beenden"));
    MQuit->setObjectName(QStringLiteral("MQuit"));
    TrayIcon.SetHostMenu(IconPopup);
}

void TMainWindow::WireEvents() {
    const auto Wire = [this](void (TMainForm::*Handler)(TSender), QObject* Sender) {
        return [this, Handler, Sender] { Guarded([&] { (Form_.*Handler)(Sender); }); };
    };
    connect(BMinimize, &QPushButton::clicked, this, Wire(&TMainForm::BMinimizeClick, BMinimize));
    connect(BReset, &QPushButton::clicked, this, Wire(&TMainForm::BResetClick, BReset));
    connect(BClose, &QPushButton::clicked, this, Wire(&TMainForm::BCloseClick, BClose));
    for (QCheckBox* Series : {C01, C10, C60})
        connect(Series, &QCheckBox::clicked, this, Wire(&TMainForm::CxxClick, Series));
    connect(CIgnoreModifiers, &QCheckBox::clicked, this,
            Wire(&TMainForm::CIgnoreModifiersClick, CIgnoreModifiers));
    connect(CZoom, &TSpinEdit::Change, this, Wire(&TMainForm::CZoomChange, CZoom));
    connect(UpdateTimer, &QTimer::timeout, this, [this] {
        // Every keystroke posted before the tick counts in it.
        DispatchPostedMessages();
        Guarded([this] { Form_.UpdateTimerTimer(UpdateTimer); });
    });
    connect(MShowWindow, &QAction::triggered, this, Wire(&TMainForm::BMinimizeClick, MShowWindow));
    connect(MReset, &QAction::triggered, this, Wire(&TMainForm::BResetClick, MReset));
    connect(MAutostart, &QAction::triggered, this, Wire(&TMainForm::MAutostartClick, MAutostart));
    connect(MQuit, &QAction::triggered, this, Wire(&TMainForm::BCloseClick, MQuit));
    connect(IconPopup, &QMenu::aboutToShow, this, Wire(&TMainForm::IconPopupPopup, IconPopup));

    Box->OnPaint = [this](QObject* Sender) {
        Guarded([&] { Form_.BoxPaint(Sender, Box->Canvas()); });
    };
    TrayIcon.OnCallback = [this](uint32_t Msg, uint32_t wParam, uint32_t lParam) {
        if (Msg == Form_.GetIconData().uCallbackMessage)
            Guarded([&] { Form_.WMTrayIcon(wParam, lParam); });
    };
}

void TMainWindow::Anchor(QWidget* Control, bool Left, bool Top, bool Right, bool Bottom) {
    Anchored.push_back({Control, Control->geometry(), Left, Top, Right, Bottom});
}

void TMainWindow::showEvent(QShowEvent* Event) {
    EverShown = true;
    QWidget::showEvent(Event);
}

void TMainWindow::resizeEvent(QResizeEvent* Event) {
    // Anchored edges keep their distance to the same edges of the window;
    // a control anchored on both sides stretches (never below zero).
    const int GrowX = Event->size().width() - TMainForm::DesignClientWidth;
    const int GrowY = Event->size().height() - TMainForm::DesignClientHeight;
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

TNumberLabel* TMainWindow::LabelOf(TFormLabel Label) const {
    switch (Label) {
        case TFormLabel::A01:
            return A01;
        case TFormLabel::A10:
            return A10;
        case TFormLabel::A60:
            return A60;
        case TFormLabel::M01:
            return M01;
        case TFormLabel::M10:
            return M10;
        case TFormLabel::M60:
            return M60;
    }
    return A01;
}

QCheckBox* TMainWindow::CheckBoxOf(TFormCheck Check) const {
    switch (Check) {
        case TFormCheck::C01:
            return C01;
        case TFormCheck::C10:
            return C10;
        case TFormCheck::C60:
            return C60;
        case TFormCheck::CIgnoreModifiers:
            return CIgnoreModifiers;
    }
    return C01;
}

void TMainWindow::SetLabelText(TFormLabel Label, const std::string& Text) {
    TNumberLabel* Number = LabelOf(Label);
    const QString Shown = QString::fromStdString(Text);
    if (Shown == Number->text()) return;
    Number->SetNumber(Shown);
    FitNumberLabel(Number);
}

// A number label keeps the right edge it was designed with. A number wider
// than the designed label grows it to the left, over the empty part of the
// bevel on its left but never onto the bevel's line; one wider still (only a
// hand-edited file gives those) is drawn narrower, at full height, to fit.
void TMainWindow::FitNumberLabel(TNumberLabel* Number) {
    const QRect Designed = Number->property(DesignedBounds).toRect();
    const bool RateColumn = Number == A01 || Number == A10 || Number == A60;
    const QFrame* Bevel = RateColumn ? Bevel2 : Bevel3;
    const int LeftLimit = Bevel->x() + TBevel::LineWidth;
    QFont Font = font();
    const int Needed = Number->TextWidth(Font);
    QRect Bounds = Designed;
    if (Needed > Designed.width()) {
        Bounds.setLeft(std::max(LeftLimit, Designed.right() + 1 - Needed));
        for (int Stretch = Bounds.width() * 100 / Needed;
             Stretch > 1 && QFontMetrics(Font).horizontalAdvance(Number->text()) > Bounds.width();
             --Stretch)
            Font.setStretch(Stretch);
    }
    // Only what changes is set again: each change lays the label out anew.
    if (Font == font()) {
        if (Number->testAttribute(Qt::WA_SetFont)) Number->setFont(QFont());  // the window's
    } else if (Number->font() != Font) {
        Number->setFont(Font);
    }
    if (Number->geometry() != Bounds) Number->setGeometry(Bounds);
}

bool TMainWindow::Checked(TFormCheck Check) const {
    return CheckBoxOf(Check)->isChecked();
}

void TMainWindow::SetChecked(TFormCheck Check, bool On) {
    CheckBoxOf(Check)->setChecked(On);
}

int32_t TMainWindow::ZoomValue() const {
    return CZoom->Value();
}

void TMainWindow::SetZoomValue(int32_t Value) {
    CZoom->SetValue(Value);
}

bool TMainWindow::WindowShown() const {
    return isVisible() && !isMinimized();
}

bool TMainWindow::WindowVisible() const {
    return isVisible();
}

void TMainWindow::ShowWindow() {
    setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    raise();
    activateWindow();
}

void TMainWindow::HideWindow() {
    hide();
}

void TMainWindow::MinimizeWindow() {
    showMinimized();
}

void TMainWindow::CloseWindow() {
    close();
}

uintptr_t TMainWindow::WindowHandle() const {
    return static_cast<uintptr_t>(winId());
}

void TMainWindow::SetShowAtStart(bool Show) {
    if (Application) Application->ShowMainForm = Show;
}

bool TMainWindow::AboutToBeShown() const {
    return !EverShown && Application && Application->ShowMainForm;
}

void TMainWindow::RepaintBox() {
    Box->update();
}

bool TMainWindow::TrayAvailable() const {
    return QSystemTrayIcon::isSystemTrayAvailable();
}

bool TMainWindow::NotifyIcon(uint32_t Message, const TNotifyIconData& Data) {
    return TrayIcon.Shell_NotifyIcon(Message, Data);
}

TIconHandle TMainWindow::MainIcon() const {
    return MainIconHandle();
}

void TMainWindow::PopupTrayMenu() {
    IconPopup->popup(TTrayIcon::GetCursorPos());
}

void TMainWindow::SetShowWindowChecked(bool On) {
    MShowWindow->setChecked(On);
}

void TMainWindow::SetAutostartChecked(bool On) {
    MAutostart->setChecked(On);
}

void TMainWindow::SetTimerEnabled(bool Enabled) {
    if (Enabled)
        UpdateTimer->start();
    else
        UpdateTimer->stop();
}

}  // namespace clackwise
