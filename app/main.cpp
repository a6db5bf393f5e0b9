#include "mainwindow.h"

#include <QApplication>
#include <QCommandLineParser>

namespace {

constexpr char Description[] =
    "Prints the provisional results of the competition open in the Vesk results program, "
    "every few minutes, on the printer chosen in its window.";

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication::setApplicationName(QStringLiteral("vesk-printer"));
    QCoreApplication::setApplicationVersion(QStringLiteral(VESK_VERSION));

    QCommandLineParser parser;
    parser.setApplicationDescription(QString::fromLatin1(Description));
    parser.addHelpOption();
    parser.addVersionOption();
    {
        // Help and version are answered in the terminal, before anything
        // needs a display; Qt's own options (-platform, ...) are left to the
        // application below.
        QCoreApplication terminal(argc, argv);
        parser.parse(QCoreApplication::arguments());
        if (parser.isSet(QStringLiteral("help")))
            parser.showHelp();
        if (parser.isSet(QStringLiteral("version")))
            parser.showVersion();
    }

    QApplication application(argc, argv);
    // Anything Qt did not take is a mistake: say so rather than ignore it.
    parser.process(application);
    // Ties the window to its menu entry and icon on the desktop.
    QGuiApplication::setDesktopFileName(QStringLiteral("org.veskprinter.VeskPrinter"));
    MainWindow window;
    window.show();
    return application.exec();
}
