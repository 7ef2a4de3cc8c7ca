#include "ui/qt/MainWindowQt.h"

#include <QAction>
#include <QCheckBox>
#include <QFontMetrics>
#include <QMenu>
#include <QMessageBox>
#include <QResizeEvent>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "i18n/Translate.h"
#include "platform/MessageWindow.h"
#include "platform/qt/ApplicationQt.h"
#include "platform/qt/SpinEditQt.h"
#include "ui/qt/ControlsQt.h"
#include "ui/qt/HistoryWindowQt.h"
#include "ui/qt/NumberLabelQt.h"
#include "ui/qt/PaintBoxQt.h"

namespace clackwise {

TMainWindow::TMainWindow(QWidget* Parent)
    : QWidget(Parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      Form_(*this) {
    setObjectName(QString::fromUtf8(MainFormDesign().Name));
    setWindowTitle(QString::fromUtf8(MainFormDesign().Caption));
    setWindowIcon(LoadMainIcon());
    setFont(FormFont());
    QPalette Face = palette();
    Face.setColor(QPalette::Window, Face.color(QPalette::Button));
    setPalette(Face);
    setAutoFillBackground(true);

    // Frameless positions are the client area's; a window manager puts the
    // frame's corner there.
    const TWindowDesign& Design = MainFormDesign();
    resize(Design.Client.Width, Design.Client.Height);
    move(Design.Left, Design.Top);
    setMinimumSize(Design.MinClient.Width, Design.MinClient.Height);

    CreateControls();
    CreateMenu();
    WireEvents();
    ControlOf(TMainControl::PBox)->setFocus();

    Guarded([this] { Form_.FormCreate(this); });
    // Its two methods do what the tray menu's items do.
    StatusService_.OnReset = [this] { Guarded([this] { Form_.BResetClick(&StatusService_); }); };
    StatusService_.OnToggleWindow = [this] {
        Guarded([this] { Form_.BMinimizeClick(&StatusService_); });
    };
    StatusService_.Register();
}

TMainWindow::~TMainWindow() {
    StatusService_.Unregister();
    Guarded([this] { Form_.FormDestroy(this); });
    // Nothing may reach the handlers while the controls are torn down.
    for (QObject* Child : findChildren<QObject*>())
        QObject::disconnect(Child, nullptr, this, nullptr);
    Box_->OnPaint = nullptr;
    TrayIcon_.OnCallback = nullptr;
}

void TMainWindow::CreateControls() {
    const TWindowDesign& Design = MainFormDesign();
    Controls_ = MakeControls(Design, this);
    auto* PBox = ControlOf(TMainControl::PBox);
    Box_ = new TPaintBox(PBox);
    Box_->setObjectName(QStringLiteral("Box"));
    auto* Fill = new QVBoxLayout(PBox);
    Fill->setContentsMargins(0, 0, 0, 0);
    Fill->addWidget(Box_);
    CZoom_ = ControlAs<TSpinEdit>(TMainControl::CZoom);

    UpdateTimer_ = new QTimer(this);
    UpdateTimer_->setObjectName(QStringLiteral("UpdateTimer"));
    UpdateTimer_->setInterval(1000);
}

void TMainWindow::CreateMenu() {
    IconPopup_ = new QMenu(this);
    IconPopup_->setObjectName(QStringLiteral("IconPopup"));
    MShowWindow_ = IconPopup_->addAction(QString::fromUtf8(Tr("Clackwise &anzeigen")));
    MShowWindow_->setObjectName(QStringLiteral("MShowWindow"));
    MShowWindow_->setCheckable(true);
    QFont Bold = MShowWindow_->font();
    Bold.setBold(true);
    MShowWindow_->setFont(Bold);
    IconPopup_->setDefaultAction(MShowWindow_);
    MReset_ = IconPopup_->addAction(QString::fromUtf8(Tr("&Zurücksetzen")));
    MReset_->setObjectName(QStringLiteral("MReset"));
    N1_ = IconPopup_->addSeparator();
    N1_->setObjectName(QStringLiteral("N1"));
    MQuit_ = IconPopup_->addAction(QString::fromUtf8(Tr("&Beenden")));
    MQuit_->setObjectName(QStringLiteral("MQuit"));
    CreateHistoryMenu();
    // The program's own additions come after the four items, each group
    // below a separator: the history, then the start at login.
    IconPopup_->addSeparator()->setObjectName(QStringLiteral("N3"));
    MAutostart_ = IconPopup_->addAction(QString::fromUtf8(Tr("Beim Anmelden &starten")));
    MAutostart_->setObjectName(QStringLiteral("MAutostart"));
    MAutostart_->setCheckable(true);
    TrayIcon_.SetHostMenu(IconPopup_);
}

void TMainWindow::CreateHistoryMenu() {
    IconPopup_->addSeparator()->setObjectName(QStringLiteral("N2"));
    MShowHistory_ = IconPopup_->addAction(QString::fromUtf8(Tr("Verlauf anzeigen…")));
    MShowHistory_->setObjectName(QStringLiteral("MShowHistory"));
    MRecordHistory_ = IconPopup_->addAction(QString::fromUtf8(Tr("Verlauf aufzeichnen")));
    MRecordHistory_->setObjectName(QStringLiteral("MRecordHistory"));
    MRecordHistory_->setCheckable(true);
    MDeleteHistory_ = IconPopup_->addAction(QString::fromUtf8(Tr("Verlauf löschen…")));
    MDeleteHistory_->setObjectName(QStringLiteral("MDeleteHistory"));
    MSuggestBreaks_ = IconPopup_->addAction(QString::fromUtf8(Tr("Pausen vorschlagen")));
    MSuggestBreaks_->setObjectName(QStringLiteral("MSuggestBreaks"));
    MSuggestBreaks_->setCheckable(true);
    const auto Wire = [this](void (TMainForm::*Handler)(TSender), QAction* Sender) {
        connect(Sender, &QAction::triggered, this,
                [this, Handler, Sender] { Guarded([&] { (Form_.*Handler)(Sender); }); });
    };
    Wire(&TMainForm::MShowHistoryClick, MShowHistory_);
    Wire(&TMainForm::MRecordHistoryClick, MRecordHistory_);
    Wire(&TMainForm::MDeleteHistoryClick, MDeleteHistory_);
    Wire(&TMainForm::MSuggestBreaksClick, MSuggestBreaks_);
}

void TMainWindow::WireEvents() {
    const auto Wire = [this](void (TMainForm::*Handler)(TSender), QObject* Sender) {
        return [this, Handler, Sender] { Guarded([&] { (Form_.*Handler)(Sender); }); };
    };
    const auto Clicked = [&](TMainControl Control, void (TMainForm::*Handler)(TSender)) {
        auto* Button = ControlAs<QAbstractButton>(Control);
        connect(Button, &QAbstractButton::clicked, this, Wire(Handler, Button));
    };
    Clicked(TMainControl::BMinimize, &TMainForm::BMinimizeClick);
    Clicked(TMainControl::BReset, &TMainForm::BResetClick);
    Clicked(TMainControl::BClose, &TMainForm::BCloseClick);
    for (TMainControl Series : {TMainControl::C01, TMainControl::C10, TMainControl::C60})
        Clicked(Series, &TMainForm::CxxClick);
    Clicked(TMainControl::CIgnoreModifiers, &TMainForm::CIgnoreModifiersClick);
    connect(CZoom_, &TSpinEdit::Change, this, Wire(&TMainForm::CZoomChange, CZoom_));
    connect(UpdateTimer_, &QTimer::timeout, this, [this] {
        // Every keystroke posted before the tick counts in it.
        DispatchPostedMessages();
        Guarded([this] { Form_.UpdateTimerTimer(UpdateTimer_); });
    });
    connect(MShowWindow_, &QAction::triggered, this,
            Wire(&TMainForm::BMinimizeClick, MShowWindow_));
    connect(MReset_, &QAction::triggered, this, Wire(&TMainForm::BResetClick, MReset_));
    connect(MAutostart_, &QAction::triggered, this, Wire(&TMainForm::MAutostartClick, MAutostart_));
    connect(MQuit_, &QAction::triggered, this, Wire(&TMainForm::BCloseClick, MQuit_));
    connect(IconPopup_, &QMenu::aboutToShow, this, Wire(&TMainForm::IconPopupPopup, IconPopup_));

    Box_->OnPaint = [this](QObject* Sender) {
        Guarded([&] { Form_.BoxPaint(Sender, Box_->Canvas()); });
    };
    TrayIcon_.OnCallback = [this](uint32_t Msg, uint32_t wParam, uint32_t lParam) {
        if (Msg == Form_.GetIconData().uCallbackMessage)
            Guarded([&] { Form_.WMTrayIcon(wParam, lParam); });
    };
}

void TMainWindow::showEvent(QShowEvent* Event) {
    EverShown_ = true;
    QWidget::showEvent(Event);
    StatusService_.Changed();
}

void TMainWindow::hideEvent(QHideEvent* Event) {
    QWidget::hideEvent(Event);
    StatusService_.Changed();
}

void TMainWindow::changeEvent(QEvent* Event) {
    QWidget::changeEvent(Event);
    if (Event->type() == QEvent::WindowStateChange) StatusService_.Changed();
}

void TMainWindow::StatusChanged() {
    StatusService_.Changed();
}

void TMainWindow::resizeEvent(QResizeEvent* Event) {
    Layout();
    QWidget::resizeEvent(Event);
}

void TMainWindow::Layout() {
    if (Controls_.empty()) return;  // resized before the controls exist
    const TWindowDesign& Design = MainFormDesign();
    const TExtent Client{width(), height()};
    for (size_t i = 0; i < Design.Controls.size(); ++i) {
        const TControlDesign& Row = Design.Controls[i];
        if (Row.Kind == TControlKind::NumberLabel) {
            FitNumberLabel(static_cast<TMainControl>(Row.Id));
            continue;
        }
        const QRect Bounds = ToRect(BoundsInParent(Design, Row, Client, 96));
        if (Controls_[i]->geometry() != Bounds) Controls_[i]->setGeometry(Bounds);
    }
}

QWidget* TMainWindow::ControlOf(TMainControl Control) const {
    return Controls_[MainFormDesign().IndexOf(IdOf(Control))];
}

TNumberLabel* TMainWindow::LabelOf(TFormLabel Label) const {
    return ControlAs<TNumberLabel>(clackwise::ControlOf(Label));
}

QCheckBox* TMainWindow::CheckBoxOf(TFormCheck Check) const {
    return ControlAs<QCheckBox>(clackwise::ControlOf(Check));
}

void TMainWindow::SetLabelText(TFormLabel Label, const std::string& Text) {
    TNumberLabel* Number = LabelOf(Label);
    const QString Shown = QString::fromStdString(Text);
    if (Shown == Number->text()) return;
    Number->SetNumber(Shown);
    FitNumberLabel(clackwise::ControlOf(Label));
}

// A number label keeps the edge its alignment gives it. A number wider than
// the designed label grows it the other way, over the empty part of the
// bevel beside it but never onto the bevel's line; one wider still (only a
// hand-edited file gives those) is drawn narrower, at full height, to fit.
void TMainWindow::FitNumberLabel(TMainControl Control) {
    const TWindowDesign& Design = MainFormDesign();
    const TControlDesign& Row = Design.Control(IdOf(Control));
    auto* Number = ControlAs<TNumberLabel>(Control);
    const TBounds Designed = BoundsInParent(Design, Row, {width(), height()}, 96);
    QFont Font = font();
    const int Needed = Number->TextWidth(Font);
    const QRect Bounds = ToRect(FitNumber(Design, Row, Designed, Needed, 96));
    if (Needed > Bounds.width()) {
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
    return CZoom_->Value();
}

void TMainWindow::SetZoomValue(int32_t Value) {
    CZoom_->SetValue(Value);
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
    return !EverShown_ && Application && Application->ShowMainForm;
}

void TMainWindow::RepaintBox() {
    Box_->update();
}

bool TMainWindow::TrayAvailable() const {
    return QSystemTrayIcon::isSystemTrayAvailable();
}

bool TMainWindow::NotifyIcon(TNotifyIconMessage Message, const TNotifyIconData& Data) {
    return TrayIcon_.Shell_NotifyIcon(Message, Data);
}

TIconHandle TMainWindow::MainIcon() const {
    return MainIconHandle();
}

void TMainWindow::PopupTrayMenu() {
    IconPopup_->popup(TTrayIcon::GetCursorPos());
}

void TMainWindow::SetShowWindowChecked(bool On) {
    MShowWindow_->setChecked(On);
}

void TMainWindow::SetAutostartChecked(bool On) {
    MAutostart_->setChecked(On);
}

void TMainWindow::SetRecordHistoryChecked(bool On) {
    MRecordHistory_->setChecked(On);
}

void TMainWindow::SetSuggestBreaksChecked(bool On) {
    MSuggestBreaks_->setChecked(On);
}

bool TMainWindow::ConfirmDeleteHistory() {
    return QMessageBox::question(
               nullptr, QStringLiteral("Clackwise"),
               QString::fromUtf8(Tr("Den Verlauf dieses Computers löschen? Alle aufgezeichneten "
                                    "Tage und ihre Sicherungen gehen verloren.")),
               QMessageBox::Yes | QMessageBox::No, QMessageBox::No) == QMessageBox::Yes;
}

void TMainWindow::ShowHistory(const std::string& Folder) {
    if (!HistoryWindow_) HistoryWindow_ = THistoryWindowQt::MakeForProgram(Folder, Form_, this);
    HistoryWindow_->Open();
}

void TMainWindow::SetTimerEnabled(bool Enabled) {
    if (Enabled)
        UpdateTimer_->start();
    else
        UpdateTimer_->stop();
}

}  // namespace clackwise
