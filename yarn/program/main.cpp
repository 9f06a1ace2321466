// Program entry of Vexo-Yarn.

#include <QApplication>
#include <QMainWindow>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName("Vexo-Yarn");
    QMainWindow window;
    window.setWindowTitle("Vexo-Yarn");
    window.resize(1024, 700);
    window.show();
    return app.exec();
}
