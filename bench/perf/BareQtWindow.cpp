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
        QPainter Painter(this);
        Painter.drawImage(0, 0, Image_);
    }

  private:
    QImage Image_;
};

}  // namespace

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication App(argc, argv);
    const bool Repaint = argc > 1 && std::strcmp(argv[1], "repaint") == 0;
    QWidget Window;
    Window.setWindowTitle("Bare Qt");
    Window.setGeometry(155, 87, 341, 233);
    if (argc > 1 && std::strcmp(argv[1], "text") == 0) {
        auto* Label = new QLabel("Gleitender Durchschnitt 0 120 2880", &Window);
        Label->move(8, 8);
    }
    TBox* Box = Repaint ? new TBox(&Window) : nullptr;
    Window.show();

    QPixmap Pixmap(32, 32);
    Pixmap.fill(Qt::darkGreen);
    QSystemTrayIcon Tray{QIcon(Pixmap)};
    Tray.setToolTip("Bare Qt");
    Tray.show();

    QTimer Tick;
    QObject::connect(&Tick, &QTimer::timeout, [&] {
        Box->update();
        Tray.setToolTip("Bare Qt: 0 0 0");
    });
    if (Repaint) Tick.start(1000);
    return App.exec();
}
