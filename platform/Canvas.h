// A canvas over a pixel buffer with the desktop's pen rules: solid lines one
// pixel wide that cover every pixel from the start up to, but not including,
// the end point.
#pragma once

#include <QImage>
#include <cstdint>

namespace clackwise {

class TCanvas {
public:
    // Makes the buffer Width x Height (reallocating only when the size changes)
    // and fills it with Background.
    void Reset(int Width, int Height, QRgb Background);

    void SetPenColor(uint8_t R, uint8_t G, uint8_t B);
    void MoveTo(int32_t X, int32_t Y);
    void LineTo(int32_t X, int32_t Y);

    int Width() const { return Image_.width(); }
    int Height() const { return Image_.height(); }
    const QImage& Image() const { return Image_; }

private:
    QImage Image_;
    QRgb Pen_ = 0xff000000;
    int32_t PenX_ = 0;
    int32_t PenY_ = 0;
};

}  // namespace clackwise
