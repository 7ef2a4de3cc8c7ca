#include "ui/qt/HistoryWindowQt.h"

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
#include <QScreen>
#include <QToolTip>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <optional>

#include "platform/CanvasFont.h"
#include "platform/Guard.h"
#include "ui/history/HistoryDates.h"
#include "ui/history/HistoryPalette.h"
#include "ui/history/HistoryPlacement.h"
#include "ui/history/HistoryView.h"
#include "ui/qt/PaintBox.h"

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
    THistoryCanvasQt(THistoryView& View, QWidget* Parent) : QWidget(Parent), View_(View) {
        setAttribute(Qt::WA_OpaquePaintEvent);
        setFocusPolicy(Qt::StrongFocus);
        setMouseTracking(true);
        setAccessibleName(QStringLiteral("Verlauf"));
    }

    QSize sizeHint() const override {
        return {THistoryView::PreferredWidth, THistoryView::PreferredHeight};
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
    THistoryView& View_;
    TCanvas Canvas_;
    int Wheel_ = 0;
};

THistoryWindowQt::THistoryWindowQt(THistorySource& Source, THistoryWindowHooks Hooks,
                                   QWidget* Parent)
    : QWidget(Parent, Qt::Window), Source_(Source), Hooks_(std::move(Hooks)) {
    setWindowTitle(QStringLiteral("Clackwise – Verlauf"));
    Font_ = MakeCanvasFont(12);
    View_ = std::make_unique<THistoryView>(Source_, *Font_);

    MachineLabel_ = new QLabel(QStringLiteral("&Rechner:"), this);
    Machine_ = new QComboBox(this);
    MachineLabel_->setBuddy(Machine_);
    auto* RangeLabel = new QLabel(QStringLiteral("&Zeitraum:"), this);
    Range_ = new QComboBox(this);
    for (const char* Name : {"Letzte 4 Wochen", "Letzte 3 Monate", "Letztes Jahr", "Alles"})
        Range_->addItem(QString::fromUtf8(Name));
    RangeLabel->setBuddy(Range_);
    Record_ = new QPushButton(QStringLiteral("Aufzeichnung &einschalten"), this);
    Close_ = new QPushButton(QStringLiteral("&Schließen"), this);
    Canvas_ = new THistoryCanvasQt(*View_, this);

    auto* Controls = new QHBoxLayout;
    Controls->addWidget(MachineLabel_);
    Controls->addWidget(Machine_);
    Controls->addSpacing(12);
    Controls->addWidget(RangeLabel);
    Controls->addWidget(Range_);
    Controls->addStretch(1);
    Controls->addWidget(Record_);
    Controls->addWidget(Close_);
    auto* Layout = new QVBoxLayout(this);
    Layout->setContentsMargins(8, 8, 8, 8);
    Layout->addLayout(Controls);
    Layout->addWidget(Canvas_, 1);
    setTabOrder(Machine_, Range_);
    setTabOrder(Range_, Canvas_);
    setTabOrder(Canvas_, Record_);
    setTabOrder(Record_, Close_);

    connect(Machine_, &QComboBox::activated, this, [this](int Index) {
        Guarded([&] {
            View_->SetMachine(Index <= 0 ? std::string() : Machine_->itemText(Index).toStdString());
            UpdateControls();
        });
    });
    connect(Range_, &QComboBox::currentIndexChanged, this, [this](int Index) {
        Guarded([&] {
            View_->SetRange(static_cast<THistoryRange>(std::clamp(Index, 0, 3)));
            UpdateControls();
        });
    });
    connect(Record_, &QPushButton::clicked, this, [this] {
        Guarded([&] {
            if (Hooks_.TurnRecordingOn) Hooks_.TurnRecordingOn();
            Reload();
        });
    });
    connect(Close_, &QPushButton::clicked, this, &QWidget::close);
}

THistoryWindowQt::~THistoryWindowQt() {
    // The canvas speaks to the view: it goes first, before the view and font.
    delete Canvas_;
}

QWidget* THistoryWindowQt::Canvas() const {
    return Canvas_;
}

void THistoryWindowQt::Open() {
    Reload();
    if (!Placed_) {
        Placed_ = true;
        const THistoryPlacement P = ReadHistoryPlacement(Hooks_.PlacementFile);
        // A place on a screen that is gone is forgotten.
        if (P.Known && QGuiApplication::screenAt(QPoint(P.X + P.Width / 2, P.Y + 10))) {
            move(P.X, P.Y);
            resize(P.Width, P.Height);
        } else {
            resize(sizeHint());
        }
    }
    show();
    raise();
    activateWindow();
    Canvas_->setFocus(Qt::OtherFocusReason);
}

void THistoryWindowQt::Reload() {
    std::vector<std::string> Machines;
    try {
        Machines = Source_.Machines();
    } catch (const std::exception&) {
        // The view names the failure when it reads.
    }
    const QString Chosen = Machine_->currentIndex() > 0 ? Machine_->currentText() : QString();
    Machine_->clear();
    Machine_->addItem(QStringLiteral("alle Rechner"));
    for (const std::string& Name : Machines) Machine_->addItem(QString::fromStdString(Name));
    const int Index = Chosen.isEmpty() ? 0 : std::max(Machine_->findText(Chosen), 0);
    Machine_->setCurrentIndex(Index);
    View_->SetRecording(Hooks_.RecordingOn ? Hooks_.RecordingOn() : true);
    const std::string Machine = Index > 0 ? Chosen.toStdString() : std::string();
    if (View_->Machine() != Machine) View_->SetMachine(Machine);
    View_->Load(LocalToday());
    UpdateControls();
    MachineLabel_->setVisible(Machines.size() > 1);
    Machine_->setVisible(Machines.size() > 1);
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
    SavePlacement();
    Event->accept();
}

}  // namespace clackwise
