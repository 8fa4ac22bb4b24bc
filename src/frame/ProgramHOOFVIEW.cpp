#include <QApplication>
#include <QMainWindow>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName("Hoofline");
    QMainWindow w;
    w.setWindowTitle("Hoofline");
    w.show();
    return app.exec();
}
