// The wizard's entry point.
#include <QApplication>
#include <QScreen>
#include <QWidget>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QApplication::setApplicationName("Orvandel");
    QWidget window;
    window.setWindowTitle("Orvandel");
    window.setFixedSize(861, 563);
    if (const QScreen* screen = QGuiApplication::primaryScreen(); screen != nullptr) {
        window.move(screen->availableGeometry().center() - window.rect().center());
    }
    window.show();
    return QApplication::exec();
}
