// Canvas text through Qt: a QPainter on a QImage over the canvas's own
// pixels, so the text is drawn in place with Qt's antialiasing and hinting.
#include <QFont>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QString>
#include <stdexcept>

#include "platform/CanvasFont.h"

namespace clackwise {
namespace {

QString FromUtf8(std::string_view Text) {
    return QString::fromUtf8(Text.data(), static_cast<qsizetype>(Text.size()));
}

class TCanvasFontQt final : public TCanvasFont {
  public:
    TCanvasFontQt(int PixelHeight, bool Bold)
        : Font_(QFontDatabase::systemFont(QFontDatabase::GeneralFont)), Metrics_(Font_) {
        Font_.setPixelSize(PixelHeight);
        Font_.setBold(Bold);
        // The image's device has no screen: metrics in its own 96 dpi
        // pixels, the same the painter draws with.
        Metrics_ = QFontMetrics(Font_);
    }

    int Height() const override { return Metrics_.height(); }
    int Width(std::string_view Text) const override {
        return Metrics_.horizontalAdvance(FromUtf8(Text));
    }
    void Draw(TCanvas& Canvas, int X, int Y, std::string_view Text, TColor Colour) const override {
        TColor* const Bits = Canvas.MutableBits();
        if (!Bits) return;
        // RGB32 keeps the alpha byte at 0xff, as the canvas requires.
        QImage Image(reinterpret_cast<uchar*>(Bits), Canvas.Width(), Canvas.Height(),
                     static_cast<qsizetype>(Canvas.Width()) * 4, QImage::Format_RGB32);
        QPainter Painter(&Image);
        Painter.setFont(Font_);
        Painter.setPen(QColor::fromRgb(Colour));
        Painter.drawText(X, Y + Metrics_.ascent(), FromUtf8(Text));
    }

  private:
    QFont Font_;
    QFontMetrics Metrics_;
};

}  // namespace

std::unique_ptr<TCanvasFont> MakeCanvasFont(int PixelHeight, bool Bold) {
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        throw std::runtime_error("Fonts need the application's GUI to be running.");
    return std::make_unique<TCanvasFontQt>(PixelHeight, Bold);
}

}  // namespace clackwise
