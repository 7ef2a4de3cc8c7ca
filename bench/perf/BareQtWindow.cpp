// One window of the main window's size and one tray icon, nothing else: what
// any Qt Widgets program with a tray icon costs at the least. With the
// argument "text" the window also shows one line of text, which brings in the
// font machinery (shaping, rasterising, glyph caches) that any window with
// numbers on it needs.
#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QSystemTrayIcon>
#include <QWidget>
#include <cstring>

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle("Bare Qt");
    window.setGeometry(155, 87, 341, 233);
    if (argc > 1 && std::strcmp(argv[1], "text") == 0) {
        auto* label = new QLabel("Gleitender Durchschnitt 0 120 2880", &window);
        label->move(8, 8);
    }
    window.show();

    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::darkGreen);
    QSystemTrayIcon tray{QIcon(pixmap)};
    tray.setToolTip("Bare Qt");
    tray.show();
    return app.exec();
}
