// One window of the main window's size and one tray icon, nothing else: what
// any Qt Widgets program with a tray icon costs at the least. With the
// argument "text" the window also shows one line of text, which brings in the
// font machinery (shaping, rasterising, glyph caches) that any window with
// numbers on it needs. With "repaint" it also does what the program's
// one-second tick does to the screen when nothing is typed: repaint a box of
// the graph's size from an image and set the tray icon's tooltip.
#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QWidget>
#include <cstring>

namespace {

class TBox final : public QWidget {
  public:
    explicit TBox(QWidget* Parent) : QWidget(Parent), Image_(329, 121, QImage::Format_RGB32) {
        setGeometry(6, 104, Image_.width(), Image_.height());
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        Image_.fill(Qt::black);
        QPainter painter(this);
        painter.drawImage(0, 0, Image_);
    }

  private:
    QImage Image_;
};

}  // namespace

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    const bool repaint = argc > 1 && std::strcmp(argv[1], "repaint") == 0;
    QWidget window;
    window.setWindowTitle("Bare Qt");
    window.setGeometry(155, 87, 341, 233);
    if (argc > 1 && std::strcmp(argv[1], "text") == 0) {
        auto* label = new QLabel("Gleitender Durchschnitt 0 120 2880", &window);
        label->move(8, 8);
    }
    TBox* box = repaint ? new TBox(&window) : nullptr;
    window.show();

    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::darkGreen);
    QSystemTrayIcon tray{QIcon(pixmap)};
    tray.setToolTip("Bare Qt");
    tray.show();

    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        box->update();
        tray.setToolTip("Bare Qt: 0 0 0");
    });
    if (repaint) tick.start(1000);
    return app.exec();
}
