#include "ui/qt/PaintBoxQt.h"

#include <QPainter>

namespace clackwise {

TPaintBox::TPaintBox(QWidget* Parent) : QWidget(Parent) {
    // The canvas covers every pixel of the box, so Qt need not clear it first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TPaintBox::paintEvent(QPaintEvent*) {
    Canvas_.Reset(width(), height(), Rgb(0, 0, 0));
    if (OnPaint) OnPaint(this);
    QPainter(this).drawImage(0, 0, CanvasImage(Canvas_));
}

QImage CanvasImage(const TCanvas& Canvas) {
    if (!Canvas.Bits()) return {};
    // The canvas's 0xAARRGGBB words are exactly Qt's RGB32 pixels.
    const void* Bits = Canvas.Bits();
    return QImage(static_cast<const uchar*>(Bits), Canvas.Width(), Canvas.Height(),
                  static_cast<qsizetype>(Canvas.Width()) * 4, QImage::Format_RGB32);
}

}  // namespace clackwise
