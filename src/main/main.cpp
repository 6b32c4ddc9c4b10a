#include <QApplication>
#include <QMainWindow>

#include <clocale>

int main(int argc, char** argv)
{
    qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    QMainWindow window;
    window.setWindowTitle("plomer2");
    window.resize(1280, 720);
    window.show();
    return app.exec();
}
