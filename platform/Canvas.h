// A canvas over a pixel buffer with the desktop's pen rules: solid lines one
// pixel wide that cover every pixel from the start up to, but not including,
// the end point. The buffer is plain 32-bit pixels (0xAARRGGBB, alpha always
// opaque), row after row with no padding, so each view can put it on its
// screen without a copy.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace clackwise {

using TColor = uint32_t;

constexpr TColor Rgb(uint8_t R, uint8_t G, uint8_t B) {
    return 0xff000000u | (uint32_t{R} << 16) | (uint32_t{G} << 8) | uint32_t{B};
}

class TCanvas {
  public:
    // Makes the buffer Width x Height (reallocating only when the size
    // changes) and fills it with Background.
    void Reset(int Width, int Height, TColor Background);

    void SetPenColor(uint8_t R, uint8_t G, uint8_t B);
    void MoveTo(int32_t X, int32_t Y);
    void LineTo(int32_t X, int32_t Y);

    int Width() const { return Width_; }
    int Height() const { return Height_; }
    TColor Pixel(int X, int Y) const { return Pixels_[static_cast<std::size_t>(Y) * Width_ + X]; }
    // Width() * Height() pixels, top row first; null while the canvas is empty.
    const TColor* Bits() const { return Pixels_.empty() ? nullptr : Pixels_.data(); }

  private:
    std::vector<TColor> Pixels_;
    int Width_ = 0;
    int Height_ = 0;
    TColor Pen_ = Rgb(0, 0, 0);
    int32_t PenX_ = 0;
    int32_t PenY_ = 0;
};

}  // namespace clackwise
