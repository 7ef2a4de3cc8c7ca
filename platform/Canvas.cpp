// Placeholder until the canvas lands.
#include "Canvas.h"
namespace clackwise {
void TCanvas::Reset(int Width, int Height, QRgb Background) {
    if (Image_.width() != Width || Image_.height() != Height) Image_ = QImage(Width, Height, QImage::Format_RGB32);
    Image_.fill(Background);
}
void TCanvas::SetPenColor(uint8_t R, uint8_t G, uint8_t B) { Pen_ = qRgb(R, G, B); }
void TCanvas::MoveTo(int32_t X, int32_t Y) { PenX_ = X; PenY_ = Y; }
void TCanvas::LineTo(int32_t X, int32_t Y) { PenX_ = X; PenY_ = Y; }
}  // namespace clackwise
