#include "ui/qt/HistoryWindowQt.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QEvent>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QResizeEvent>
#include <QScreen>
#include <QTimer>
#include <QToolTip>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>
#include <optional>
#include <vector>

#include "i18n/Translate.h"
#include "platform/CanvasFont.h"
#include "platform/FolderWatch.h"
#include "platform/Guard.h"
#include "ui/MainForm.h"
#include "ui/history/HistoryDates.h"
#include "ui/history/HistoryPalette.h"
#include "ui/history/HistoryPlacement.h"
#include "ui/history/HistoryWindowDesign.h"
#include "ui/history/HistoryWindowHost.h"
#include "ui/history/HistoryWindowView.h"
#include "ui/qt/ControlsQt.h"
#include "ui/qt/PaintBoxQt.h"

namespace clackwise {

namespace {

std::optional<THistoryKey> KeyOf(const QKeyEvent& Event) {
    switch (Event.key()) {
        case Qt::Key_Left:
            return THistoryKey::Left;
        case Qt::Key_Right:
            return THistoryKey::Right;
        case Qt::Key_Up:
            return THistoryKey::Up;
        case Qt::Key_Down:
            return THistoryKey::Down;
        case Qt::Key_PageUp:
            return THistoryKey::PageUp;
        case Qt::Key_PageDown:
            return THistoryKey::PageDown;
        case Qt::Key_Home:
            return THistoryKey::Home;
        case Qt::Key_End:
            return THistoryKey::End;
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Space:
            return THistoryKey::Enter;
        default:
            return std::nullopt;
    }
}

}  // namespace

// The view on a canvas: every paint draws the whole view into the canvas and
// shows that buffer, as the main window's paint box does.
class THistoryCanvasQt : public QWidget {
  public:
    THistoryCanvasQt(THistoryWindowView& View, QWidget* Parent) : QWidget(Parent), View_(View) {
        setAttribute(Qt::WA_OpaquePaintEvent);
        setFocusPolicy(Qt::StrongFocus);
        setMouseTracking(true);
        setAccessibleName(QString::fromUtf8(Tr("Verlauf")));
    }

    QSize sizeHint() const override {
        return {THistoryWindowView::PreferredWidth, THistoryWindowView::PreferredHeight};
    }
    // What the view shows as its status line, for screen readers too.
    void Changed() {
        setAccessibleDescription(QString::fromStdString(View_.StatusText()));
        update();
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        Guarded([&] {
            Canvas_.Reset(width(), height(), palette::Background);
            View_.Paint(Canvas_);
            QPainter(this).drawImage(0, 0, CanvasImage(Canvas_));
        });
    }
    bool event(QEvent* Event) override {
        // Tab moves between the view's panels first, then out of the view.
        if (Event->type() == QEvent::KeyPress) {
            auto* Key = static_cast<QKeyEvent*>(Event);
            const bool Plain = !(Key->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
            if (Plain && (Key->key() == Qt::Key_Tab || Key->key() == Qt::Key_Backtab)) {
                const bool Back =
                    Key->key() == Qt::Key_Backtab || (Key->modifiers() & Qt::ShiftModifier);
                bool Handled = false;
                Guarded(
                    [&] { Handled = View_.Key(Back ? THistoryKey::BackTab : THistoryKey::Tab); });
                if (Handled) {
                    Changed();
                    return true;
                }
            }
        }
        return QWidget::event(Event);
    }
    void keyPressEvent(QKeyEvent* Event) override {
        const std::optional<THistoryKey> Key = KeyOf(*Event);
        bool Handled = false;
        if (Key) Guarded([&] { Handled = View_.Key(*Key); });
        if (Handled)
            Changed();
        else
            QWidget::keyPressEvent(Event);  // Esc goes on to the window
    }
    void focusInEvent(QFocusEvent* Event) override {
        View_.SetFocus(true, Event->reason() == Qt::BacktabFocusReason);
        Changed();
    }
    void focusOutEvent(QFocusEvent*) override {
        View_.SetFocus(false);
        Changed();
    }
    void mouseMoveEvent(QMouseEvent* Event) override {
        const QPoint At = Event->position().toPoint();
        if (!View_.MouseMove(At.x(), At.y())) return;
        Changed();
        QToolTip::showText(Event->globalPosition().toPoint(),
                           QString::fromStdString(View_.StatusText()), this);
    }
    void leaveEvent(QEvent*) override {
        if (View_.MouseLeave()) Changed();
    }
    void mousePressEvent(QMouseEvent* Event) override {
        setFocus(Qt::MouseFocusReason);
        const QPoint At = Event->position().toPoint();
        bool Handled = false;
        Guarded([&] { Handled = View_.Click(At.x(), At.y()); });
        if (Handled) Changed();
    }
    void wheelEvent(QWheelEvent* Event) override {
        Wheel_ += Event->angleDelta().y();
        const int Steps = Wheel_ / 120;
        Wheel_ -= Steps * 120;
        if (Steps != 0 && View_.Wheel(Steps)) Changed();
        Event->accept();
    }

  private:
    THistoryWindowView& View_;
    TCanvas Canvas_;
    int Wheel_ = 0;
};

THistoryWindowQt::THistoryWindowQt(THistorySource& Source, THistoryWindowHooks Hooks,
                                   QWidget* Parent)
    : QWidget(Parent, Qt::Window), Source_(Source), Hooks_(std::move(Hooks)) {
    const TWindowDesign& Design = HistoryWindowDesign();
    setObjectName(QString::fromUtf8(Design.Name));
    setWindowTitle(QString::fromUtf8(Tr(Design.Caption)));
    setMinimumSize(Design.MinClient.Width, Design.MinClient.Height);
    Font_ = MakeCanvasFont(12);
    View_ = std::make_unique<THistoryWindowView>(Source_, *Font_);

    CreateControls();
    WireEvents();
}

void THistoryWindowQt::CreateControls() {
    const TWindowDesign& Design = HistoryWindowDesign();
    Controls_ =
        MakeControls(Design, this, [this](const TControlDesign& Row, QWidget* Parent) -> QWidget* {
            if (Row.Kind != TControlKind::GraphPanel) return nullptr;
            Canvas_ = new THistoryCanvasQt(*View_, Parent);
            return Canvas_;
        });
    MachineLabel_ = static_cast<QLabel*>(ControlOf(THistoryControl::LMachine));
    Machine_ = static_cast<QComboBox*>(ControlOf(THistoryControl::CMachine));
    Range_ = static_cast<QComboBox*>(ControlOf(THistoryControl::CRange));
    Words_ = static_cast<QCheckBox*>(ControlOf(THistoryControl::CWords));
    Record_ = static_cast<QPushButton*>(ControlOf(THistoryControl::BRecord));
    Close_ = static_cast<QPushButton*>(ControlOf(THistoryControl::BClose));
    auto* RangeLabel = static_cast<QLabel*>(ControlOf(THistoryControl::LRange));
    MachineLabel_->setBuddy(Machine_);
    RangeLabel->setBuddy(Range_);
    // Beside their choices, the labels' text sits in the middle of their height.
    for (QLabel* Label : {MachineLabel_, RangeLabel})
        Label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    for (const char* Name : HistoryRangeCaptions) Range_->addItem(QString::fromUtf8(Tr(Name)));
    resize(Design.Client.Width, Design.Client.Height);
}

void THistoryWindowQt::WireEvents() {
    connect(Machine_, &QComboBox::activated, this, [this](int Index) {
        Guarded([&] {
            View_->SetMachine(Index <= 0 ? std::string() : Machine_->itemText(Index).toStdString());
            UpdateControls();
            ScheduleReads();
        });
    });
    connect(Range_, &QComboBox::currentIndexChanged, this, [this](int Index) {
        Guarded([&] {
            View_->SetRange(static_cast<THistoryRange>(std::clamp(Index, 0, 3)));
            UpdateControls();
            ScheduleReads();
        });
    });
    View_->SetSpeedUnit(ReadHistorySpeedUnit(Hooks_.PlacementFile));
    Words_->setChecked(View_->SpeedUnit() == TSpeedUnit::Words);
    connect(Words_, &QCheckBox::toggled, this, [this](bool Words) {
        Guarded([&] {
            const TSpeedUnit Unit = Words ? TSpeedUnit::Words : TSpeedUnit::Chars;
            View_->SetSpeedUnit(Unit);
            WriteHistorySpeedUnit(Hooks_.PlacementFile, Unit);
            Canvas_->Changed();
        });
    });
    connect(Record_, &QPushButton::clicked, this, [this] {
        Guarded([&] {
            if (Hooks_.TurnRecordingOn) Hooks_.TurnRecordingOn();
            // Turning it on may have made the folder only now.
            Watch_.reset();
            WatchFolder();
            Reload();
        });
    });
    connect(Close_, &QPushButton::clicked, this, &QWidget::close);

    // The rest of a long range's hour sums, a slice per turn of the event
    // loop while the window is open.
    Reads_ = new QTimer(this);
    Reads_->setSingleShot(true);
    Reads_->setInterval(0);
    connect(Reads_, &QTimer::timeout, this, [this] {
        Guarded([&] {
            if (!isVisible()) return;
            if (View_->ContinueReading()) UpdateControls();
            ScheduleReads();
        });
    });
    // A read ended on the source's worker: the view asks again here.
    Source_.SetReadEnd([this] {
        QMetaObject::invokeMethod(
            this, [this] { Guarded([&] { ReadEnded(); }); }, Qt::QueuedConnection);
    });
}

void THistoryWindowQt::ReadEnded() {
    if (!isVisible()) return;
    // A file left out since the machines were listed: they are listed again.
    if (Listed_.Stale(Source_)) {
        Reload();
        return;
    }
    if (View_->Resume()) UpdateControls();
    ScheduleReads();
}

void THistoryWindowQt::ScheduleReads() {
    if (View_->ReadsPending() && !View_->Waiting() && isVisible() && !Reads_->isActive())
        Reads_->start();
}

QWidget* THistoryWindowQt::ControlOf(THistoryControl Control) const {
    return Controls_[HistoryWindowDesign().IndexOf(IdOf(Control))];
}

void THistoryWindowQt::resizeEvent(QResizeEvent*) {
    const TWindowDesign& Design = HistoryWindowDesign();
    for (size_t I = 0; I < Design.Controls.size(); ++I) {
        const TBounds Bounds = BoundsInWindow(Design, Design.Controls[I], {width(), height()}, 96);
        Controls_[I]->setGeometry(Bounds.Left, Bounds.Top, Bounds.Width, Bounds.Height);
    }
}

THistoryWindowQt::~THistoryWindowQt() {
    Watch_.reset();
    Source_.SetReadEnd(nullptr);
    // The canvas speaks to the view: it goes first, before the view and font.
    delete Canvas_;
}

THistoryWindowQt* THistoryWindowQt::MakeForProgram(const std::string& Folder, TMainForm& Form,
                                                   QWidget* Parent) {
    TProgramHistory History = ProgramHistory(Folder, Form, Parent);
    auto* Window = new THistoryWindowQt(*History.Source, std::move(History.Hooks), Parent);
    Window->OwnedSource_ = std::move(History.Source);
    return Window;
}

QWidget* THistoryWindowQt::Canvas() const {
    return Canvas_;
}

void THistoryWindowQt::Open() {
    WatchFolder();
    Reload();
    if (!Placed_) {
        Placed_ = true;
        const THistoryPlacement Placement = ReadHistoryPlacement(Hooks_.PlacementFile);
        // A place on a screen that is gone is forgotten.
        if (Placement.Known && QGuiApplication::screenAt(
                                   QPoint(Placement.X + Placement.Width / 2, Placement.Y + 10))) {
            move(Placement.X, Placement.Y);
            resize(Placement.Width, Placement.Height);
        } else {
            const TWindowDesign& Design = HistoryWindowDesign();
            move(Design.Left, Design.Top);
        }
    }
    show();
    raise();
    activateWindow();
    Canvas_->setFocus(Qt::OtherFocusReason);
    ScheduleReads();
}

void THistoryWindowQt::WatchFolder() {
    // Made on opening and dropped on closing: a closed window watches nothing.
    if (!Watch_) Watch_ = WatchHistoryFolder(Hooks_, Source_, [this] { ReadEnded(); });
}

void THistoryWindowQt::Reload() {
    Listed_ = ListMachines(Source_);
    const std::vector<std::string>& Machines = Listed_.Names;
    View_->SetRecording(Hooks_.RecordingOn ? Hooks_.RecordingOn() : true);
    if (Listed_.Waiting) {
        View_->Load(LocalToday());
        UpdateControls();
        return;
    }
    const QString Chosen = Machine_->currentIndex() > 0 ? Machine_->currentText() : QString();
    Machine_->clear();
    Machine_->addItem(QString::fromUtf8(Tr(AllMachinesCaption)));
    for (const std::string& Name : Machines) Machine_->addItem(QString::fromStdString(Name));
    const int Index = Chosen.isEmpty() ? 0 : std::max(Machine_->findText(Chosen), 0);
    Machine_->setCurrentIndex(Index);
    const std::string Machine = Index > 0 ? Chosen.toStdString() : std::string();
    if (View_->Machine() != Machine) View_->SetMachine(Machine);
    View_->Load(LocalToday());
    UpdateControls();
    MachineLabel_->setVisible(Machines.size() > 1);
    Machine_->setVisible(Machines.size() > 1);
    ScheduleReads();
}

void THistoryWindowQt::UpdateControls() {
    Record_->setVisible(View_->OffersRecording());
    Range_->setEnabled(!View_->ShowsSentence());
    Canvas_->Changed();
}

void THistoryWindowQt::SavePlacement() {
    WriteHistoryPlacement(Hooks_.PlacementFile, {true, x(), y(), width(), height()});
}

void THistoryWindowQt::keyPressEvent(QKeyEvent* Event) {
    if (Event->key() == Qt::Key_Escape && Event->modifiers() == Qt::NoModifier) {
        close();
        return;
    }
    QWidget::keyPressEvent(Event);
}

void THistoryWindowQt::closeEvent(QCloseEvent* Event) {
    Reads_->stop();
    Watch_.reset();
    SavePlacement();
    Source_.Release();
    Event->accept();
}

}  // namespace clackwise
