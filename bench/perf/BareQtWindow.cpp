// One window of the main window's size and one tray icon, nothing else: what
// any Qt Widgets program with a tray icon costs at the least.
#include <QApplication>
#include <QPainter>
#include <QPixmap>
#include <QSystemTrayIcon>
#include <QWidget>

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle("Bare Qt");
    window.setGeometry(155, 87, 341, 233);
    window.show();

    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::darkGreen);
    QSystemTrayIcon tray{QIcon(pixmap)};
    tray.setToolTip("Bare Qt");
    tray.show();
    return app.exec();
}
