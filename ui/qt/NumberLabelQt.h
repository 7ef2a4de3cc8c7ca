// A label for the window's changing numbers. It is still a QLabel (its text,
// font and place are what the rest of the window and its tests see), but it
// paints its digits from glyphs laid out once per font, so a number that
// changes every second costs no text layout, and it paints its background
// itself, so its change does not repaint the group box behind it.
#pragma once

#include <QLabel>
#include <QStaticText>
#include <array>

namespace clackwise {

class TNumberLabel : public QLabel {
    Q_OBJECT
  public:
    TNumberLabel(const QString& Text, QWidget* Parent);

    // Shows Text (digits and a minus sign); nothing happens when it is the same.
    void SetNumber(const QString& Text);

    // The width the current text takes in Font, from the glyph cache.
    int TextWidth(const QFont& Font) const;

  protected:
    void paintEvent(QPaintEvent* Event) override;

  private:
    struct TGlyphs {
        QFont Font;
        std::array<QStaticText, 11> Text;  // '0'..'9' and '-'
        std::array<int, 11> Advance{};
    };
    // The glyphs of Font, laid out on first use.
    const TGlyphs& GlyphsOf(const QFont& Font) const;
    static int Index(QChar Char);

    mutable TGlyphs Glyphs_;
    mutable bool HaveGlyphs_ = false;
};

}  // namespace clackwise
