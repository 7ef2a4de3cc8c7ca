// A canvas font that draws through another and notes every text it draws:
// where, how big, in which colour. Tests check the layout from the notes.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/CanvasFont.h"

namespace clackwise::test {

class TRecordingFont final : public TCanvasFont {
  public:
    struct TDrawn {
        int X = 0, Y = 0, W = 0, H = 0;
        std::string Text;
        TColor Colour = 0;
    };

    explicit TRecordingFont(const TCanvasFont& Font) : Font_(Font) {}

    int Height() const override { return Font_.Height(); }
    int Width(std::string_view Text) const override { return Font_.Width(Text); }
    void Draw(TCanvas& Canvas, int X, int Y, std::string_view Text, TColor Colour) const override {
        Drawn.push_back({X, Y, Font_.Width(Text), Font_.Height(), std::string(Text), Colour});
        Font_.Draw(Canvas, X, Y, Text, Colour);
    }

    // Everything drawn since the test last cleared it, in order.
    mutable std::vector<TDrawn> Drawn;

  private:
    const TCanvasFont& Font_;
};

}  // namespace clackwise::test
