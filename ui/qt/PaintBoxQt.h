// A paint box: a widget that paints through a TCanvas. Each paint resets the
// canvas to the widget's size on black, calls OnPaint, then shows the buffer.
#pragma once

#include <QImage>
#include <QWidget>
#include <functional>

#include "platform/Canvas.h"

namespace clackwise {

class TPaintBox : public QWidget {
    Q_OBJECT
  public:
    explicit TPaintBox(QWidget* Parent = nullptr);

    TCanvas& Canvas() { return Canvas_; }
    std::function<void(QObject* Sender)> OnPaint;

  protected:
    void paintEvent(QPaintEvent* Event) override;

  private:
    TCanvas Canvas_;
};

// The canvas's pixels as an image over the same memory (no copy); valid
// until the canvas is next reset.
QImage CanvasImage(const TCanvas& Canvas);

}  // namespace clackwise
