#include "ui/qt/ControlsQt.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFontDatabase>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <algorithm>

#include "i18n/Translate.h"
#include "platform/qt/SpinEditQt.h"
#include "ui/qt/NumberLabelQt.h"

namespace clackwise {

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

QRect ToRect(TBounds Bounds) {
    return {Bounds.Left, Bounds.Top, Bounds.Width, Bounds.Height};
}

namespace {

// A lowered line along the top or the left edge of its rectangle: a shadow
// line and a highlight line beside it (BevelLineWidth).
class TBevel : public QFrame {
  public:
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

Qt::Alignment AlignmentOf(const TControlDesign& Row) {
    return (Row.Align == TTextAlign::Right ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignTop;
}

// The widget of one row of the design, in its parent.
QWidget* MakeControl(const TControlDesign& Row, QWidget* Parent) {
    const QString Caption = QString::fromUtf8(Tr(Row.Caption));
    switch (Row.Kind) {
        case TControlKind::GraphPanel: {
            auto* Panel = new QFrame(Parent);
            Panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
            Panel->setLineWidth(2);
            QPalette Black = Panel->palette();
            Black.setColor(QPalette::Window, Qt::black);
            Panel->setPalette(Black);
            Panel->setAutoFillBackground(true);
            return Panel;
        }
        case TControlKind::GroupBox:
            return new QGroupBox(Caption, Parent);
        case TControlKind::Label: {
            auto* Label = new QLabel(Caption, Parent);
            Label->setAlignment(AlignmentOf(Row));
            return Label;
        }
        case TControlKind::NumberLabel: {
            auto* Label = new TNumberLabel(Caption, Parent);
            Label->setAlignment(AlignmentOf(Row));
            return Label;
        }
        case TControlKind::HorizontalBevel:
            return new TBevel(Parent, QFrame::HLine);
        case TControlKind::VerticalBevel:
            return new TBevel(Parent, QFrame::VLine);
        case TControlKind::CheckBox: {
            auto* Box = new QCheckBox(Caption, Parent);
            Box->setChecked(Row.Checked);
            return Box;
        }
        case TControlKind::SpinEdit: {
            auto* Spin = new TSpinEdit(Parent);
            Spin->SetRange(Row.MinValue, Row.MaxValue);
            Spin->SetValue(Row.Value);
            return Spin;
        }
        case TControlKind::Button: {
            auto* Button = new QPushButton(Caption, Parent);
            Button->setAutoDefault(false);
            return Button;
        }
        case TControlKind::ComboBox:
            return new QComboBox(Parent);
    }
    return new QWidget(Parent);
}

}  // namespace

std::vector<QWidget*> MakeControls(const TWindowDesign& Design, QWidget* Window,
                                   const TOwnControlQt& Own) {
    std::vector<QWidget*> Controls;
    Controls.reserve(Design.Controls.size());
    for (const TControlDesign& Row : Design.Controls) {
        QWidget* Parent = Row.Parent == 0 ? Window : Controls[Design.IndexOf(Row.Parent)];
        QWidget* Control = Own ? Own(Row, Parent) : nullptr;
        if (Control == nullptr) Control = MakeControl(Row, Parent);
        Control->setObjectName(QString::fromUtf8(Row.Name));
        Control->setGeometry(ToRect(Row.Bounds));
        // Only the tab stops take the focus, by the keyboard and by a click.
        Control->setFocusPolicy(Row.TabOrder > 0 ? Qt::StrongFocus : Qt::NoFocus);
        Controls.push_back(Control);
    }
    std::vector<const TControlDesign*> Stops;
    for (const TControlDesign& Row : Design.Controls)
        if (Row.TabOrder > 0) Stops.push_back(&Row);
    std::sort(Stops.begin(), Stops.end(), [](const auto* Before, const auto* After) {
        return Before->TabOrder < After->TabOrder;
    });
    for (size_t i = 1; i < Stops.size(); ++i)
        QWidget::setTabOrder(Controls[Design.IndexOf(Stops[i - 1]->Id)],
                             Controls[Design.IndexOf(Stops[i]->Id)]);
    return Controls;
}

}  // namespace clackwise
