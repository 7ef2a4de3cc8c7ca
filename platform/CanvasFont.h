// A font that draws onto a TCanvas: each platform renders with its own text
// engine (Qt's on Linux, GDI on Windows), so the history window's labels look
// like the rest of the desktop. Text is UTF-8. Sizes are in pixels.
#pragma once

#include <memory>
#include <string_view>

#include "platform/Canvas.h"

namespace clackwise {

class TCanvasFont {
  public:
    virtual ~TCanvasFont() = default;

    // The height of one line: every glyph's pixels lie within it.
    virtual int Height() const = 0;
    // The advance of the whole text.
    virtual int Width(std::string_view Text) const = 0;
    // Draws the text with its line's top-left corner at (X, Y) in Colour over
    // what the canvas holds, clipped to the canvas; pixels stay opaque.
    virtual void Draw(TCanvas& Canvas, int X, int Y, std::string_view Text,
                      TColor Colour) const = 0;
};

// The desktop's user-interface font at PixelHeight pixels per em; throws
// std::runtime_error when the platform has none to give.
std::unique_ptr<TCanvasFont> MakeCanvasFont(int PixelHeight, bool Bold = false);

}  // namespace clackwise
