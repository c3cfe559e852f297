// The yardstick of the start-up benchmark: an empty Qt Widgets window of the main window's
// size, and nothing else.
#include <QApplication>
#include <QWidget>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QWidget window;
    window.setWindowTitle("Bare window");
    window.setFixedSize(344, 434);
    window.show();
    return application.exec();
}
