#include "mainwindow.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    // The web engine shares its GL contexts with the GUI; this must be set
    // before the application object exists.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication application(argc, argv);
    MainWindow window;
    window.show();
    return application.exec();
}
