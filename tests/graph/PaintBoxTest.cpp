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
#include "ui/qt/PaintBoxQt.h"

namespace clackwise {
namespace {

const QRgb Black = qRgb(0, 0, 0);
const QRgb Red = qRgb(255, 0, 0);

QImage Grabbed(TPaintBox& Box) {
    return Box.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// Pixels other than black, as (x, y) -> colour, for a compact comparison.
std::map<std::pair<int, int>, QRgb> Lit(const QImage& Img) {
    std::map<std::pair<int, int>, QRgb> M;
    for (int Y = 0; Y < Img.height(); ++Y)
        for (int X = 0; X < Img.width(); ++X)
            if (Img.pixel(X, Y) != Black) M[{X, Y}] = Img.pixel(X, Y);
    return M;
}

bool WaitExposed(QWidget& W) {
    return test::WaitUntil([&] { return W.windowHandle() && W.windowHandle()->isExposed(); },
                           std::chrono::seconds(5));
}

TEST(PaintBox, EachPaintStartsOnBlackAtTheWidgetsSizeThenShowsTheCanvas) {
    TPaintBox Box;
    EXPECT_TRUE(Box.testAttribute(Qt::WA_OpaquePaintEvent));
    Box.resize(60, 40);
    int Paints = 0;
    QObject* Sender = nullptr;
    QSize CanvasSize;
    Box.OnPaint = [&](QObject* S) {
        ++Paints;
        Sender = S;
        CanvasSize = QSize(Box.Canvas().Width(), Box.Canvas().Height());
        if (Paints == 1) {
            Box.Canvas().SetPenColor(255, 0, 0);
            Box.Canvas().MoveTo(0, 5);
            Box.Canvas().LineTo(60, 5);
        }
    };

    const QImage First = Grabbed(Box);
    EXPECT_EQ(Paints, 1);
    EXPECT_EQ(Sender, &Box);
    EXPECT_EQ(CanvasSize, QSize(60, 40));
    std::map<std::pair<int, int>, QRgb> Row5;
    for (int X = 0; X < 60; ++X) Row5[{X, 5}] = Red;
    EXPECT_EQ(Lit(First), Row5);

    // A second paint at another size draws nothing: the old line must be gone.
    Box.resize(90, 30);
    const QImage Second = Grabbed(Box);
    EXPECT_EQ(CanvasSize, QSize(90, 30));
    EXPECT_EQ(Second.size(), QSize(90, 30));
    EXPECT_TRUE(Lit(Second).empty());
}

TEST(PaintBox, WithoutAHandlerItIsBlack) {
    TPaintBox Box;
    Box.resize(20, 10);
    EXPECT_TRUE(Lit(Grabbed(Box)).empty());
}

TEST(PaintBox, TheScreenShowsTheGraphAsDrawnIntoACanvas) {
    TRateMeter Meter;
    Meter.Reset();
    Meter.KeyHead = 2047;
    uint32_t T = 5'000'000;
    for (int i = 0; i < 400; ++i) {
        for (int K = 0; K < i % 5; ++K) Meter.KeyboardMessage('A', 0x001E0001, T + 300);
        T += 1000;
        Meter.Tick(T);
    }
    const TGraphSeries Series{true, true, true};

    TPaintBox Box;
    Box.setWindowFlag(Qt::FramelessWindowHint);
    Box.setGeometry(10, 10, 329, 121);
    Box.OnPaint = [&](QObject*) { DrawGraph(Box.Canvas(), Meter, Series, 2); };
    Box.show();
    ASSERT_TRUE(WaitExposed(Box));
    Box.repaint();
    QApplication::processEvents();

    TCanvas Want;
    Want.Reset(329, 121, Black);
    DrawGraph(Want, Meter, Series, 2);
    ASSERT_FALSE(Lit(CanvasImage(Want)).empty());
    const QImage OnScreen =
        Box.screen()->grabWindow(Box.winId()).toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(OnScreen, CanvasImage(Want));
}

}  // namespace
}  // namespace clackwise
