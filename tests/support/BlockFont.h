// A font for tests: every character but the space is a solid box, so text
// has known metrics and the same pixels on every platform. Characters are
// counted as UTF-8 code points. Its cell is 6 x 10 pixels at 96 DPI and
// grows with the DPI as a desktop font does (9 x 15 at 144).
#pragma once

#include <string_view>

#include "platform/Canvas.h"
#include "platform/CanvasFont.h"

namespace clackwise::test {

class TBlockFont final : public TCanvasFont {
  public:
    // The cell at 96 DPI, and each glyph's box inside it.
    static constexpr int Advance = 6, LineHeight = 10;
    static constexpr int GlyphX = 1, GlyphY = 2, GlyphW = 4, GlyphH = 7;
    struct TBox {
        int X = 0, Y = 0, W = 0, H = 0;
    };

    // With WholeCells, each glyph fills its whole cell, as a desktop font's
    // ink may reach from one edge of its line to the other: a check of the
    // glyphs' pixels then sees anything that touches a text's line.
    explicit TBlockFont(int Dpi = 96, bool WholeCells = false)
        : Advance_(Scaled(Advance, Dpi)),
          LineHeight_(Scaled(LineHeight, Dpi)),
          Glyph_{WholeCells ? TBox{0, 0, Advance_, LineHeight_}
                            : TBox{Scaled(GlyphX, Dpi), Scaled(GlyphY, Dpi), Scaled(GlyphW, Dpi),
                                   Scaled(GlyphH, Dpi)}} {}

    int Height() const override { return LineHeight_; }
    int Width(std::string_view Text) const override { return Advance_ * CodePoints(Text); }
    void Draw(TCanvas& Canvas, int X, int Y, std::string_view Text, TColor Colour) const override {
        for (size_t I = 0; I < Text.size(); ++I) {
            const unsigned char C = static_cast<unsigned char>(Text[I]);
            if ((C & 0xc0) == 0x80) continue;
            if (C != ' ') Canvas.FillRect(X + Glyph_.X, Y + Glyph_.Y, Glyph_.W, Glyph_.H, Colour);
            X += Advance_;
        }
    }

    // Calls Visit with the box of each glyph of the text, relative to the
    // text's corner; a space has none.
    template <typename TVisit>
    void ForEachGlyph(std::string_view Text, TVisit Visit) const {
        int X = 0;
        for (size_t I = 0; I < Text.size(); ++I) {
            const unsigned char C = static_cast<unsigned char>(Text[I]);
            if ((C & 0xc0) == 0x80) continue;
            if (C != ' ') Visit(TBox{X + Glyph_.X, Glyph_.Y, Glyph_.W, Glyph_.H});
            X += Advance_;
        }
    }

    static int CodePoints(std::string_view Text) {
        int N = 0;
        for (char C : Text) N += (static_cast<unsigned char>(C) & 0xc0) != 0x80;
        return N;
    }

  private:
    static constexpr int Scaled(int Value, int Dpi) { return (Value * Dpi + 48) / 96; }
    int Advance_, LineHeight_;
    TBox Glyph_;
};

}  // namespace clackwise::test
