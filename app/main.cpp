#include "mainwindow.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    // The web engine shares its GL contexts with the GUI; this must be set
    // before the application object exists.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication application(argc, argv);
    // Ties the window to its menu entry and icon on the desktop.
    QGuiApplication::setDesktopFileName(QStringLiteral("org.veskprinter.VeskPrinter"));
    MainWindow window;
    window.show();
    return application.exec();
}
