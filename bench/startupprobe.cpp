// The program's own start (as app/main.cpp), which prints the moment its
// window is first exposed, on the monotonic clock, and ends there.

#include "benchkit.h"
#include "mainwindow.h"

#include <QApplication>
#include <QWindow>

#include <cstdio>

namespace {

class FirstExpose : public QObject
{
public:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Expose && qobject_cast<QWindow *>(watched) && !m_seen) {
            m_seen = true;
            std::printf("%lld\n", static_cast<long long>(monotonicNanoseconds()));
            std::fflush(stdout);
            QCoreApplication::quit();
        }
        return false;
    }

private:
    bool m_seen = false;
};

} // namespace

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    FirstExpose probe;
    application.installEventFilter(&probe);
    MainWindow window;
    window.show();
    return application.exec();
}
