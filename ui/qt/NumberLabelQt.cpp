#include "ui/qt/NumberLabelQt.h"

#include <QFontMetrics>
#include <QPainter>

namespace clackwise {

TNumberLabel::TNumberLabel(const QString& Text, QWidget* Parent) : QLabel(Text, Parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
}

int TNumberLabel::Index(QChar Char) {
    if (Char >= u'0' && Char <= u'9') return Char.unicode() - u'0';
    if (Char == u'-') return 10;
    return -1;
}

const TNumberLabel::TGlyphs& TNumberLabel::GlyphsOf(const QFont& Font) const {
    if (!HaveGlyphs_ || Glyphs_.Font != Font) {
        Glyphs_.Font = Font;
        const QFontMetrics Metrics(Font);
        static const QString Characters = QStringLiteral("0123456789-");
        for (int i = 0; i < Characters.size(); ++i) {
            Glyphs_.Text[static_cast<size_t>(i)] = QStaticText(Characters.mid(i, 1));
            Glyphs_.Text[static_cast<size_t>(i)].setTextFormat(Qt::PlainText);
            Glyphs_.Text[static_cast<size_t>(i)].prepare(QTransform(), Font);
            Glyphs_.Advance[static_cast<size_t>(i)] = Metrics.horizontalAdvance(Characters[i]);
        }
        HaveGlyphs_ = true;
    }
    return Glyphs_;
}

void TNumberLabel::SetNumber(const QString& Text) {
    if (Text != text()) setText(Text);
}

int TNumberLabel::TextWidth(const QFont& Font) const {
    const TGlyphs& Glyphs = GlyphsOf(Font);
    int Width = 0;
    for (const QChar Char : text()) {
        const int Slot = Index(Char);
        if (Slot < 0) return QFontMetrics(Font).horizontalAdvance(text());  // not a number
        Width += Glyphs.Advance[static_cast<size_t>(Slot)];
    }
    return Width;
}

void TNumberLabel::paintEvent(QPaintEvent* Event) {
    const QString& Shown = text();
    const TGlyphs& Glyphs = GlyphsOf(font());
    QPainter Painter(this);
    Painter.fillRect(rect(), palette().color(backgroundRole()));
    for (const QChar Char : Shown) {
        if (Index(Char) < 0) {
            Painter.end();
            QLabel::paintEvent(Event);  // anything else the usual way
            return;
        }
    }
    Painter.setFont(font());
    Painter.setPen(palette().color(foregroundRole()));
    const QRect Area = contentsRect();
    // Right-aligned at the top, as the label would lay it out.
    int X = Area.right() + 1 - TextWidth(font());
    for (const QChar Char : Shown) {
        const size_t Slot = static_cast<size_t>(Index(Char));
        Painter.drawStaticText(X, Area.top(), Glyphs.Text[Slot]);
        X += Glyphs.Advance[Slot];
    }
}

}  // namespace clackwise
