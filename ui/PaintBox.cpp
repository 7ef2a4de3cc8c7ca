#include "PaintBox.h"

#include <QPainter>

namespace clackwise {

TPaintBox::TPaintBox(QWidget* Parent) : QWidget(Parent) {
    // The canvas covers every pixel of the box, so Qt need not clear it first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TPaintBox::paintEvent(QPaintEvent*) {
    Canvas_.Reset(width(), height(), qRgb(0, 0, 0));
    if (OnPaint) OnPaint(this);
    QPainter(this).drawImage(0, 0, Canvas_.Image());
}

}  // namespace clackwise
