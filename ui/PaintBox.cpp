// Placeholder until the graph lands.
#include "PaintBox.h"
#include <QPainter>
namespace clackwise {
TPaintBox::TPaintBox(QWidget* Parent) : QWidget(Parent) {}
void TPaintBox::paintEvent(QPaintEvent*) {
    Canvas_.Reset(width(), height(), qRgb(0, 0, 0));
    if (OnPaint) OnPaint(this);
    QPainter(this).drawImage(0, 0, Canvas_.Image());
}
}  // namespace clackwise
