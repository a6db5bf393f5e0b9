/*
 * Drives MainWindow through its named child controls, found once in the constructor. It then polls
 * the print cycle's page printer and job follower to tell when a press's work is done. A missing
 * control, or a printer the combo box does not offer, ends the process with qFatal instead of
 * letting a benchmark run on the wrong setup.
 */
#include "windowdriver.h"

#include "benchkit.h"
#include "jobfollower.h"
#include "pageprinter.h"
#include "printcycle.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLCDNumber>
#include <QPushButton>
#include <QSpinBox>

namespace {

template<typename Widget> Widget *control(MainWindow &window, const char *name)
{
    // findChild searches the window's whole object tree by object name.
    auto *widget = window.findChild<Widget *>(QLatin1String(name));
    if (!widget)
        qFatal("the window has no control named %s", name);
    return widget;
}

} // namespace

// m_window is declared first, so it is fully built before these initializers search it.
WindowDriver::WindowDriver(const QString &printer, bool narrow)
    : m_pagePrinter(m_window.printCycle()->findChild<PagePrinter *>()),
      m_jobFollower(m_window.printCycle()->findChild<JobFollower *>()),
      m_printNowButton(control<QPushButton>(m_window, "printNowButton")),
      m_startButton(control<QPushButton>(m_window, "startButton"))
{
    if (!m_pagePrinter || !m_jobFollower)
        qFatal("the window has no page printer or no job follower");
    auto *printers = control<QComboBox>(m_window, "comboBoxPrinter");
    // findText gives -1 when the name is absent, and that clears the selection; the check below
    // catches it.
    printers->setCurrentIndex(printers->findText(printer));
    if (printers->currentText() != printer)
        qFatal("printer %s is not offered", qUtf8Printable(printer));
    auto *interval = control<QSpinBox>(m_window, "spinBoxInterval");
    interval->setValue(interval->maximum());
    control<QCheckBox>(m_window, "checkBoxNarrow")->setChecked(narrow);
}

bool WindowDriver::printNow(int timeoutMs)
{
    m_printNowButton->click();
    // The click runs the slot at once, so the wait starts after the cycle has begun.
    return waitUntil([this] { return cycleOver(); }, timeoutMs);
}

bool WindowDriver::printNowUntilSettled(int timeoutMs)
{
    // The second wait runs only when the first succeeded. Each wait gets the full timeout, so the
    // call may take nearly twice timeoutMs.
    return printNow(timeoutMs) && waitUntil([this] { return m_jobFollower->isEmpty(); }, timeoutMs);
}

void WindowDriver::start()
{
    m_startButton->click();
}

int WindowDriver::secondsShown() const
{
    return m_window.findChild<QLCDNumber *>(QStringLiteral("lcdNumber"))->intValue();
}

bool WindowDriver::cycleOver() const
{
    return !m_pagePrinter->isPrinting();
}

CaptureFolder benchJobsFolder()
{
    const QString path = qEnvironmentVariable("VESK_BENCH_JOBS");
    // An unset variable and an empty one are treated alike: both end the process.
    if (path.isEmpty())
        qFatal("VESK_BENCH_JOBS names no folder for the print server's jobs");
    return CaptureFolder(path);
}

QString benchQueue()
{
    const QString queue = qEnvironmentVariable("VESK_BENCH_QUEUE");
    if (queue.isEmpty())
        qFatal("VESK_BENCH_QUEUE names no print queue");
    return queue;
}

int runWindowBenchmarks(int argc, char **argv)
{
    // The application object must exist before any window is built, and windows are built inside
    // the benchmark functions that runBenchmarks calls.
    QApplication application(argc, argv);
    return runBenchmarks(argc, argv);
}
