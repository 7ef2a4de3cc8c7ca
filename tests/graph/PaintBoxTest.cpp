#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QWindow>
#include <map>
#include <utility>

#include "meter/RateMeter.h"
#include "platform/Canvas.h"
#include "tests/support/Wait.h"
#include "ui/Graph.h"
#include "ui/qt/PaintBox.h"

namespace clackwise {
namespace {

const QRgb Black = qRgb(0, 0, 0);
const QRgb Red = qRgb(255, 0, 0);

QImage Grabbed(TPaintBox& Box) {
    return Box.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// Pixels other than black, as (x, y) -> colour, for a compact comparison.
std::map<std::pair<int, int>, QRgb> Lit(const QImage& img) {
    std::map<std::pair<int, int>, QRgb> m;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (img.pixel(x, y) != Black) m[{x, y}] = img.pixel(x, y);
    return m;
}

bool WaitExposed(QWidget& w) {
    return test::WaitUntil([&] { return w.windowHandle() && w.windowHandle()->isExposed(); },
                           std::chrono::seconds(5));
}

TEST(PaintBox, EachPaintStartsOnBlackAtTheWidgetsSizeThenShowsTheCanvas) {
    TPaintBox box;
    EXPECT_TRUE(box.testAttribute(Qt::WA_OpaquePaintEvent));
    box.resize(60, 40);
    int paints = 0;
    QObject* sender = nullptr;
    QSize canvasSize;
    box.OnPaint = [&](QObject* s) {
        ++paints;
        sender = s;
        canvasSize = QSize(box.Canvas().Width(), box.Canvas().Height());
        if (paints == 1) {
            box.Canvas().SetPenColor(255, 0, 0);
            box.Canvas().MoveTo(0, 5);
            box.Canvas().LineTo(60, 5);
        }
    };

    const QImage first = Grabbed(box);
    EXPECT_EQ(paints, 1);
    EXPECT_EQ(sender, &box);
    EXPECT_EQ(canvasSize, QSize(60, 40));
    std::map<std::pair<int, int>, QRgb> row5;
    for (int x = 0; x < 60; ++x) row5[{x, 5}] = Red;
    EXPECT_EQ(Lit(first), row5);

    // A second paint at another size draws nothing: the old line must be gone.
    box.resize(90, 30);
    const QImage second = Grabbed(box);
    EXPECT_EQ(canvasSize, QSize(90, 30));
    EXPECT_EQ(second.size(), QSize(90, 30));
    EXPECT_TRUE(Lit(second).empty());
}

TEST(PaintBox, WithoutAHandlerItIsBlack) {
    TPaintBox box;
    box.resize(20, 10);
    EXPECT_TRUE(Lit(Grabbed(box)).empty());
}

TEST(PaintBox, TheScreenShowsTheGraphAsDrawnIntoACanvas) {
    TRateMeter meter;
    meter.Reset();
    meter.KeyHead = 2047;
    uint32_t t = 5'000'000;
    for (int i = 0; i < 400; ++i) {
        for (int k = 0; k < i % 5; ++k) meter.KeyboardMessage('A', 0x001E0001, t + 300);
        t += 1000;
        meter.Tick(t);
    }
    const TGraphSeries series{true, true, true};

    TPaintBox box;
    box.setWindowFlag(Qt::FramelessWindowHint);
    box.setGeometry(10, 10, 329, 121);
    box.OnPaint = [&](QObject*) { DrawGraph(box.Canvas(), meter, series, 2); };
    box.show();
    ASSERT_TRUE(WaitExposed(box));
    box.repaint();
    QApplication::processEvents();

    TCanvas want;
    want.Reset(329, 121, Black);
    DrawGraph(want, meter, series, 2);
    ASSERT_FALSE(Lit(CanvasImage(want)).empty());
    const QImage onScreen =
        box.screen()->grabWindow(box.winId()).toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(onScreen, CanvasImage(want));
}

}  // namespace
}  // namespace clackwise
