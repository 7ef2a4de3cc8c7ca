// A canvas over a pixel buffer with the desktop's pen rules: solid lines one
// pixel wide that cover every pixel from the start up to, but not including,
// the end point. The buffer is plain 32-bit pixels (0xAARRGGBB, alpha always
// opaque), row after row with no padding, so each view can put it on its
// screen without a copy. Filled rectangles are drawn here too; text goes
// through the platform's own font rendering (platform/CanvasFont.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace clackwise {

using TColor = uint32_t;

constexpr TColor Rgb(uint8_t R, uint8_t G, uint8_t B) {
    return 0xff000000u | (uint32_t{R} << 16) | (uint32_t{G} << 8) | uint32_t{B};
}

class TCanvasFont;

class TCanvas {
  public:
    // Makes the buffer Width x Height (reallocating only when the size
    // changes) and fills it with Background.
    void Reset(int Width, int Height, TColor Background);

    void SetPenColor(uint8_t R, uint8_t G, uint8_t B);
    void MoveTo(int32_t X, int32_t Y);
    void LineTo(int32_t X, int32_t Y);

    // Fills the rectangle from (X, Y), Width x Height pixels, clipped to the
    // canvas; an empty or negative size fills nothing.
    void FillRect(int32_t X, int32_t Y, int32_t Width, int32_t Height, TColor Colour);

    // Text in the font set (none: nothing is drawn and every width is 0),
    // UTF-8, its cell's top-left corner at (X, Y), clipped to the canvas.
    // The font must outlive its use here.
    void SetFont(const TCanvasFont* Font) { Font_ = Font; }
    const TCanvasFont* Font() const { return Font_; }
    void SetTextColor(TColor Colour) { TextColour_ = Colour; }
    void WriteText(int32_t X, int32_t Y, std::string_view Text);
    int TextWidth(std::string_view Text) const;
    int TextHeight() const;

    int Width() const { return Width_; }
    int Height() const { return Height_; }
    TColor Pixel(int X, int Y) const { return Pixels_[static_cast<std::size_t>(Y) * Width_ + X]; }
    // Width() * Height() pixels, top row first; null while the canvas is empty.
    const TColor* Bits() const { return Pixels_.empty() ? nullptr : Pixels_.data(); }
    // The same pixels for a font renderer to draw into; it keeps them opaque.
    TColor* MutableBits() { return Pixels_.empty() ? nullptr : Pixels_.data(); }

  private:
    std::vector<TColor> Pixels_;
    int Width_ = 0;
    int Height_ = 0;
    TColor Pen_ = Rgb(0, 0, 0);
    int32_t PenX_ = 0;
    int32_t PenY_ = 0;
    const TCanvasFont* Font_ = nullptr;
    TColor TextColour_ = Rgb(255, 255, 255);
};

}  // namespace clackwise
