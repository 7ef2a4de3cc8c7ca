// A font for tests: every character but the space is a solid box, so text
// has known metrics and the same pixels on every platform. Characters are
// counted as UTF-8 code points.
#pragma once

#include <string_view>

#include "platform/Canvas.h"
#include "platform/CanvasFont.h"

namespace clackwise::test {

class TBlockFont final : public TCanvasFont {
  public:
    static constexpr int Advance = 6, LineHeight = 10;
    // Each glyph's box inside its 6 x 10 cell.
    static constexpr int GlyphX = 1, GlyphY = 2, GlyphW = 4, GlyphH = 7;

    int Height() const override { return LineHeight; }
    int Width(std::string_view Text) const override { return Advance * CodePoints(Text); }
    void Draw(TCanvas& Canvas, int X, int Y, std::string_view Text, TColor Colour) const override {
        for (size_t I = 0; I < Text.size(); ++I) {
            const unsigned char C = static_cast<unsigned char>(Text[I]);
            if ((C & 0xc0) == 0x80) continue;
            if (C != ' ') Canvas.FillRect(X + GlyphX, Y + GlyphY, GlyphW, GlyphH, Colour);
            X += Advance;
        }
    }

    static int CodePoints(std::string_view Text) {
        int N = 0;
        for (char C : Text) N += (static_cast<unsigned char>(C) & 0xc0) != 0x80;
        return N;
    }
};

}  // namespace clackwise::test
