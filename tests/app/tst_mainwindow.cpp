// The window: its form, the three choices kept in the settings, and the
// countdown that drives the report runs.
//
// Countdown tests call the tick slot directly and never run the event loop
// meanwhile, so the window's own one-second timer plays no part. Report runs
// happen in an empty scratch home, where each fails at its first step; the
// step's warning line counts them.

#include "mainwindow.h"
#include "runhistory.h"
#include "runstatus.h"
#include "windowsettings.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGridLayout>
#include <QLCDNumber>
#include <QLabel>
#include <QMenuBar>
#include <QPrinterInfo>
#include <QPushButton>
#include <QScopeGuard>
#include <QSettings>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTest>
#include <QToolBar>

#include <memory>
#include <optional>

#include <sys/stat.h>

#include "testsupport.h"

namespace {

// Each report run in the empty scratch home logs this line once, so its count tells how many runs
// a tick or a button click started; zero means none.
const QString RunFailed = QStringLiteral("GetVeskComp failed");

// Settings as a window closed earlier left them.
void store(const WindowSettings &settings)
{
    // Saves through the same path a closing window uses, so the next MainWindow starts from these
    // values; the save must report NoError.
    QCOMPARE(settings.save(), QSettings::NoError);
}

// Looks a form widget up by type and object name; the result is null when no child matches both.
template<typename Widget> Widget *childOf(const MainWindow &window, const char *name)
{
    return window.findChild<Widget *>(QLatin1String(name));
}

// The values shown on the display by `count` ticks.
QList<int> ticks(MainWindow &window, int count)
{
    // The spy records only what the window emits, so a window that is not counting down gives an
    // empty list; a freshly started one-minute window gives 59, 58, … for successive ticks.
    QSignalSpy shown(&window, &MainWindow::timeLeft);
    for (int i = 0; i < count; ++i)
        invokeSlot(&window, "update");
    QList<int> values;
    // The first argument of each emission is the number of seconds shown.
    for (const QList<QVariant> &arguments : shown)
        values.append(arguments.first().toInt());
    return values;
}

// Inclusive and descending: countDown(59, 55) is {59, 58, 57, 56, 55}, and from < to gives an
// empty list.
QList<int> countDown(int from, int to)
{
    QList<int> values;
    for (int value = from; value >= to; --value)
        values.append(value);
    return values;
}

} // namespace

// Each test builds its own windows on a fresh scratch home, with cleared settings and a new
// warning log from init, so no choice or run count leaks from one test to the next.
class TestMainWindow : public QObject
{
    Q_OBJECT

public:
private slots:
    // Clears copy slots 1 and 2, the two a test may open windows in, so every window starts with
    // first-start defaults unless a test stores something first.
    void init();
    // Releases the log and the scratch home in the reverse of their creation order.
    void cleanup();

    // Each row's tag is also the object name that formWidgets looks up.
    void formWidgets_data();
    // A null geometry means the widget is placed by the grid; an empty cell list means it is not
    // in the grid.
    void formWidgets();
    void formWindowAndLayout();

    void firstStart();
    void storedChoicesAreShownAndKept();
    void storedInterval_data();
    void storedInterval();
    void storedPrinter_data();
    void storedPrinter();
    void noPrinterInstalled();

    void idleTicksChangeNothing();
    void stopEndsPeriodicPrinting();
    void periodicPrintingResumesAtStart();
    void resumedCountdownEndsAtAButton();
    void secondCopyKeepsItsOwnChoices();
    void noCopySlotRunsNothing();
    void takenWorkFolderIsNamedAndPassedBy();
    void settingsThatCannotBeSavedAreSaid();
    void startCountsDownAndRunsAtZero();
    void timerDrivesTheCountdown();
    void printNowRunsAndRestartsThePeriod();
    void startMidPeriodKeepsTheCount();
    void intervalChangeAppliesFromNextPeriod();
    void startPastPeriodEndRunsAtNextTick();

private:
    std::optional<ScratchHome> m_scratch;
    std::optional<WarningLog> m_log;
};

void TestMainWindow::init()
{
    m_scratch.emplace();
    WindowSettings::clear(1);
    WindowSettings::clear(2);
    m_log.emplace();
}

void TestMainWindow::cleanup()
{
    m_log.reset();
    m_scratch.reset();
}

void TestMainWindow::formWidgets_data()
{
    QTest::addColumn<QString>("className");
    QTest::addColumn<QString>("parentName");
    QTest::addColumn<QRect>("geometry");      // fixed geometry, or null
    QTest::addColumn<QList<int>>("gridCell"); // row, column, row span, column span
    QTest::addColumn<QString>("text");

    // Used for widgets that sit directly on the central widget with a fixed geometry.
    const QList<int> noCell;
    QTest::newRow("printNowButton")
        << "QPushButton"
        << "centralWidget" << QRect(230, 150, 75, 23) << noCell << "Print Now";
    QTest::newRow("startButton") << "QPushButton"
                                 << "centralWidget" << QRect(140, 150, 75, 23) << noCell << "Start";
    QTest::newRow("widget") << "QWidget"
                            << "centralWidget" << QRect(21, 23, 271, 101) << noCell << QString();
    QTest::newRow("label") << "QLabel"
                           << "widget" << QRect() << QList<int>{0, 0, 1, 1} << "Time to print:";
    QTest::newRow("lcdNumber") << "QLCDNumber"
                               << "widget" << QRect() << QList<int>{0, 1, 1, 1} << QString();
    QTest::newRow("label_4") << "QLabel"
                             << "widget" << QRect() << QList<int>{0, 2, 1, 1} << "seconds";
    QTest::newRow("printerLabel_2") << "QLabel"
                                    << "widget" << QRect() << QList<int>{1, 0, 1, 1} << "Printer:";
    QTest::newRow("comboBoxPrinter") << "QComboBox"
                                     << "widget" << QRect() << QList<int>{1, 1, 1, 1} << QString();
    QTest::newRow("label_2") << "QLabel"
                             << "widget" << QRect() << QList<int>{2, 0, 1, 1} << "Print every:";
    QTest::newRow("spinBoxInterval") << "QSpinBox"
                                     << "widget" << QRect() << QList<int>{2, 1, 1, 1} << QString();
    QTest::newRow("label_3") << "QLabel"
                             << "widget" << QRect() << QList<int>{2, 2, 1, 1} << "minutes";
    QTest::newRow("checkBoxNarrow")
        << "QCheckBox"
        << "widget" << QRect() << QList<int>{3, 0, 1, 2} << "Format for Splits Printer";
}

void TestMainWindow::formWidgets()
{
    QFETCH(QString, className);
    QFETCH(QString, parentName);
    QFETCH(QRect, geometry);
    QFETCH(QList<int>, gridCell);
    QFETCH(QString, text);

    MainWindow window;
    // The data tag doubles as the object name, so each row checks the widget named by its tag.
    auto *widget = window.findChild<QWidget *>(QString::fromLatin1(QTest::currentDataTag()));
    QVERIFY(widget);
    QCOMPARE(QString::fromLatin1(widget->metaObject()->className()), className);
    QCOMPARE(widget->parentWidget()->objectName(), parentName);
    // Grid-placed widgets get their geometry from the layout, so only fixed ones are compared.
    if (!geometry.isNull())
        QCOMPARE(widget->geometry(), geometry);
    if (!gridCell.isEmpty()) {
        auto *grid = childOf<QGridLayout>(window, "gridLayout");
        int row = -1, column = -1, rowSpan = -1, columnSpan = -1;
        grid->getItemPosition(grid->indexOf(widget), &row, &column, &rowSpan, &columnSpan);
        QCOMPARE((QList<int>{row, column, rowSpan, columnSpan}), gridCell);
        // A default alignment means the cell fills its whole area rather than pinning the widget
        // to an edge.
        QCOMPARE(grid->itemAtPosition(row, column)->alignment(), Qt::Alignment());
    }
    // Stays empty for widgets that are neither labels nor buttons, such as the display and the
    // spin box, matching the empty text in their rows.
    QString shownText;
    if (auto *label = qobject_cast<QLabel *>(widget))
        shownText = label->text();
    else if (auto *button = qobject_cast<QAbstractButton *>(widget))
        shownText = button->text();
    QCOMPARE(shownText, text);
}

void TestMainWindow::formWindowAndLayout()
{
    MainWindow window;
    QCOMPARE(window.objectName(), QStringLiteral("MainWindow"));
    QCOMPARE(window.windowTitle(), QStringLiteral("Vesk Periodic Printer"));
    // The form grew a panel below it; every widget on it is still whole.
    QVERIFY(window.width() >= 327 && window.height() >= 227);
    QCOMPARE(window.centralWidget()->objectName(), QStringLiteral("centralWidget"));
    // No layout: the central widget's direct children keep the fixed geometries listed in
    // formWidgets_data.
    QVERIFY(!window.centralWidget()->layout());
    // Each direct child must fit inside the central widget's minimum size, so the window cannot be
    // shrunk far enough to cut one off.
    const QRect formArea(QPoint(0, 0), window.centralWidget()->minimumSize());
    for (QWidget *child :
         window.centralWidget()->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
        QVERIFY2(formArea.contains(child->geometry()), qPrintable(child->objectName()));

    auto *grid = childOf<QGridLayout>(window, "gridLayout");
    QCOMPARE(grid->parentWidget()->objectName(), QStringLiteral("widget"));
    QCOMPARE(grid->horizontalSpacing(), 6);
    QCOMPARE(grid->verticalSpacing(), 6);
    QCOMPARE(grid->contentsMargins(), QMargins(0, 0, 0, 0));
    // Cell (1, 2) beside the printer list stays empty; the labels in column 2 sit only on rows 0
    // and 2.
    QVERIFY(!grid->itemAtPosition(1, 2));
    // Row 3 holds only the check box, which spans columns 0 and 1.
    QVERIFY(!grid->itemAtPosition(3, 2));

    auto *spin = childOf<QSpinBox>(window, "spinBoxInterval");
    QCOMPARE(spin->minimum(), 1);
    QCOMPARE(spin->maximum(), 99);
    auto *printers = childOf<QComboBox>(window, "comboBoxPrinter");
    QCOMPARE(printers->insertPolicy(), QComboBox::InsertAtBottom);
    QVERIFY(!printers->isEditable());

    QCOMPARE(window.menuBar()->objectName(), QStringLiteral("menuBar"));
    QCOMPARE(window.menuBar()->actions().size(), 0);
    auto *toolBar = childOf<QToolBar>(window, "mainToolBar");
    QVERIFY(toolBar);
    QCOMPARE(window.toolBarArea(toolBar), Qt::TopToolBarArea);
    QCOMPARE(toolBar->actions().size(), 0);
    QCOMPARE(window.statusBar()->objectName(), QStringLiteral("statusBar"));
    QCOMPARE(window.statusBar()->currentMessage(), QString());

    // Nothing has counted down yet, so the display starts at zero.
    QCOMPARE(childOf<QLCDNumber>(window, "lcdNumber")->intValue(), 0);
}

void TestMainWindow::firstStart()
{
    {
        MainWindow window;
        auto *printers = childOf<QComboBox>(window, "comboBoxPrinter");
        QStringList listed;
        for (int i = 0; i < printers->count(); ++i)
            listed.append(printers->itemText(i));
        // The print server started for the tests lists these three queues in this order; with
        // nothing stored, the first is chosen.
        QCOMPARE(listed, (QStringList{QStringLiteral("Vesk_A"), QStringLiteral("Vesk_B"),
                                      QStringLiteral("Vesk_C")}));
        QCOMPARE(printers->currentIndex(), 0);
        QCOMPARE(childOf<QSpinBox>(window, "spinBoxInterval")->value(), 1);
        QCOMPARE(childOf<QCheckBox>(window, "checkBoxNarrow")->isChecked(), false);
    }
    // The defaults shown are also what the closed window leaves in the settings.
    const WindowSettings kept = WindowSettings::load();
    QCOMPARE(kept.printer, QStringLiteral("Vesk_A"));
    QCOMPARE(kept.interval, 1);
    QCOMPARE(kept.narrow, false);
}

void TestMainWindow::storedChoicesAreShownAndKept()
{
    WindowSettings stored;
    stored.printer = QStringLiteral("Vesk_C");
    stored.interval = 7;
    stored.narrow = true;
    store(stored);
    {
        MainWindow window;
        // Index 2 is Vesk_C in the list Vesk_A, Vesk_B, Vesk_C.
        QCOMPARE(childOf<QComboBox>(window, "comboBoxPrinter")->currentIndex(), 2);
        QCOMPARE(childOf<QSpinBox>(window, "spinBoxInterval")->value(), 7);
        QCOMPARE(childOf<QCheckBox>(window, "checkBoxNarrow")->isChecked(), true);

        childOf<QComboBox>(window, "comboBoxPrinter")->setCurrentIndex(1);
        childOf<QSpinBox>(window, "spinBoxInterval")->setValue(12);
        childOf<QCheckBox>(window, "checkBoxNarrow")->setChecked(false);
    }
    // The changes made while the window was open are what the settings hold once it is gone.
    const WindowSettings kept = WindowSettings::load();
    QCOMPARE(kept.printer, QStringLiteral("Vesk_B"));
    QCOMPARE(kept.interval, 12);
    QCOMPARE(kept.narrow, false);
}

void TestMainWindow::storedInterval_data()
{
    // A stored text that is no number reads as 0 (tst_windowsettings).
    QTest::addColumn<int>("stored");
    // The spin box range is 1 to 99, so a stored value outside it is clamped.
    QTest::addColumn<int>("shown");

    // Zero and negative values rise to the minimum of 1; 250 drops to the maximum of 99.
    QTest::newRow("zero") << 0 << 1;
    QTest::newRow("negative") << -5 << 1;
    QTest::newRow("in range") << 42 << 42;
    QTest::newRow("above maximum") << 250 << 99;
}

void TestMainWindow::storedInterval()
{
    QFETCH(int, stored);
    QFETCH(int, shown);

    WindowSettings settings;
    settings.interval = stored;
    store(settings);
    {
        MainWindow window;
        QCOMPARE(childOf<QSpinBox>(window, "spinBoxInterval")->value(), shown);
    }
    // The clamped value, not the stored one, is what the settings hold afterwards.
    QCOMPARE(WindowSettings::load().interval, shown);
}

void TestMainWindow::storedPrinter_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("selected");
    QTest::addColumn<QString>("kept");

    // An installed printer is selected under its own name, with no notice.
    QTest::newRow("installed") << "Vesk_B"
                               << "Vesk_B"
                               << "Vesk_B";
    // A printer that is not there is kept, marked and said, never swapped
    // silently for another.
    QTest::newRow("case differs") << "vesk_b"
                                  << "vesk_b (not available)"
                                  << "vesk_b";
    // The missing name is added to the list with a marker, so the selection differs from the kept
    // name.
    QTest::newRow("no longer installed") << "Gone_Printer"
                                         << "Gone_Printer (not available)"
                                         << "Gone_Printer";
    // An empty stored name falls back to the first listed printer, with no notice.
    QTest::newRow("empty") << ""
                           << "Vesk_A"
                           << "Vesk_A";
}

void TestMainWindow::storedPrinter()
{
    QFETCH(QString, stored);
    QFETCH(QString, selected);
    QFETCH(QString, kept);

    WindowSettings settings;
    settings.printer = stored;
    store(settings);
    {
        MainWindow window;
        QCOMPARE(childOf<QComboBox>(window, "comboBoxPrinter")->currentText(), selected);
        const QString notice = window.findChild<RunStatus *>()->printerNoticeText();
        // A notice appears exactly when the selected text is not the stored name itself, that is,
        // when a marker was added.
        if (selected == kept)
            QCOMPARE(notice, QString());
        else
            QCOMPARE(notice, QStringLiteral("Printer %1 is not available: connect it, or choose "
                                            "another printer.")
                                 .arg(kept));
    }
    QCOMPARE(WindowSettings::load().printer, kept);
}

void TestMainWindow::noPrinterInstalled()
{
    // Run on its own by ctest, against a print server that is not there.
    if (!QPrinterInfo::availablePrinters().isEmpty())
        QSKIP("printers are installed");
    WindowSettings settings;
    settings.printer = QStringLiteral("Vesk_B");
    store(settings);
    {
        MainWindow window;
        // No print system to ask: the printer chosen before is kept, and the
        // window says that the list is not known.
        auto *printers = childOf<QComboBox>(window, "comboBoxPrinter");
        // The only entry is the kept name; no other printers are known.
        QCOMPARE(printers->count(), 1);
        QCOMPARE(printers->currentText(), QStringLiteral("Vesk_B"));
        const QString notice = window.findChild<RunStatus *>()->printerNoticeText();
        QVERIFY2(notice.startsWith(QLatin1String("The print system did not list its printers")),
                 qPrintable(notice));
    }
    // The kept name survives a window that could not check it.
    QCOMPARE(WindowSettings::load().printer, QStringLiteral("Vesk_B"));
    // With none chosen before, there is nothing to choose.
    store(WindowSettings());
    {
        MainWindow window;
        auto *printers = childOf<QComboBox>(window, "comboBoxPrinter");
        // With nothing stored and no print system, the list is empty and nothing is selected.
        QCOMPARE(printers->count(), 0);
        QCOMPARE(printers->currentText(), QString());
    }
    QCOMPARE(WindowSettings::load().printer, QString());
}

void TestMainWindow::idleTicksChangeNothing()
{
    MainWindow window;
    // Without Start, 120 ticks emit no time left at all, and no run begins.
    QCOMPARE(ticks(window, 120), QList<int>());
    QCOMPARE(childOf<QLCDNumber>(window, "lcdNumber")->intValue(), 0);
    QCOMPARE(m_log->count(RunFailed), 0);
    // Before "Start" the window says that periodic printing is off.
    QVERIFY(window.findChild<RunStatus *>()->periodicText().startsWith(QLatin1String("off")));
    // Stop is enabled only while periodic printing is on.
    QVERIFY(!childOf<QPushButton>(window, "stopButton")->isEnabled());
}

void TestMainWindow::stopEndsPeriodicPrinting()
{
    {
        MainWindow window;
        auto *stop = childOf<QPushButton>(window, "stopButton");
        childOf<QPushButton>(window, "startButton")->click();
        QVERIFY(stop->isEnabled());
        QVERIFY(window.findChild<RunStatus *>()->periodicText().startsWith(QLatin1String("on")));
        // The default interval of one minute is 60 seconds, so five ticks after Start show 59
        // through 55.
        QCOMPARE(ticks(window, 5), countDown(59, 55));
        stop->click();
        QVERIFY(!stop->isEnabled());
        QVERIFY(window.findChild<RunStatus *>()->periodicText().startsWith(QLatin1String("off")));
        // After Stop, ticks neither count nor run.
        QCOMPARE(ticks(window, 120), QList<int>());
        QCOMPARE(m_log->count(RunFailed), 0);
        // "Start" after "Stop" counts a whole period.
        childOf<QPushButton>(window, "startButton")->click();
        // 59 again, not 54: the count restarts from the full period.
        QCOMPARE(ticks(window, 1), QList<int>{59});
    }
    // Closing while periodic printing is on stores it as on.
    QCOMPARE(WindowSettings::load().periodic, true);
    {
        // This window resumes periodic printing from the stored setting; clicking Stop makes the
        // setting off.
        MainWindow window;
        childOf<QPushButton>(window, "stopButton")->click();
    }
    QCOMPARE(WindowSettings::load().periodic, false);
}

void TestMainWindow::periodicPrintingResumesAtStart()
{
    WindowSettings settings;
    settings.interval = 5;
    settings.periodic = true;
    store(settings);
    MainWindow window;
    // The countdown goes on, and the window says so; the competition named
    // now may not be the one printed before, so nothing prints yet.
    const QString periodic = window.findChild<RunStatus *>()->periodicText();
    QVERIFY2(periodic.startsWith(QLatin1String("resumed after a restart; next print at ")),
             qPrintable(periodic));
    const QString history = window.findChild<RunHistory *>()->text();
    QVERIFY2(history.contains(QLatin1String("Periodic printing resumed: next print at ")),
             qPrintable(history));
    auto *display = childOf<QLCDNumber>(window, "lcdNumber");
    // Five minutes is 300 seconds; the resumed count lies somewhere within that period.
    QVERIFY(display->intValue() > 0 && display->intValue() <= 300);
    // The window's own timer ticks meanwhile.
    QTest::qWait(1500);
    QCOMPARE(m_log->count(RunFailed), 0);
    const int left = display->intValue();
    // At least one second has passed, and no more than ten, so the value falls between 290 and
    // 299.
    QVERIFY2(left >= 290 && left < 300, qPrintable(QString::number(left)));

    // left − 1 ticks take the display down to 1 without a run; the next tick shows 0 and starts
    // the first run.
    ticks(window, left - 1);
    QCOMPARE(m_log->count(RunFailed), 0);
    QCOMPARE(ticks(window, 1), QList<int>{0});
    QCOMPARE(m_log->count(RunFailed), 1);
}

void TestMainWindow::resumedCountdownEndsAtAButton()
{
    WindowSettings settings;
    settings.interval = 5;
    settings.periodic = true;
    store(settings);
    MainWindow window;
    childOf<QPushButton>(window, "printNowButton")->click();
    // Print Now runs at once, and periodic printing is no longer reported as resumed but simply as
    // on.
    QCOMPARE(m_log->count(RunFailed), 1);
    QVERIFY(window.findChild<RunStatus *>()->periodicText().startsWith(QLatin1String("on; ")));
}

void TestMainWindow::secondCopyKeepsItsOwnChoices()
{
    WindowSettings settings;
    settings.interval = 5;
    store(settings);
    MainWindow first;
    {
        MainWindow second;
        QCOMPARE(second.windowTitle(), QStringLiteral("Vesk Periodic Printer (copy 2)"));
        // Shows 1, not the 5 saved in slot 1: the second copy reads slot 2, which init cleared.
        QCOMPARE(childOf<QSpinBox>(second, "spinBoxInterval")->value(), 1);
        childOf<QSpinBox>(second, "spinBoxInterval")->setValue(42);
    }
    QCOMPARE(first.windowTitle(), QStringLiteral("Vesk Periodic Printer"));
    // store wrote slot 1, and the second copy's change went only to slot 2.
    QCOMPARE(WindowSettings::load(1).interval, 5);
    QCOMPARE(WindowSettings::load(2).interval, 42);
}

void TestMainWindow::startCountsDownAndRunsAtZero()
{
    MainWindow window;
    childOf<QPushButton>(window, "startButton")->click();
    // 59 ticks show 59 down to 1, and no run starts before zero.
    QCOMPARE(ticks(window, 59), countDown(59, 1));
    QCOMPARE(childOf<QLCDNumber>(window, "lcdNumber")->intValue(), 1);
    QCOMPARE(m_log->count(RunFailed), 0);

    QCOMPARE(ticks(window, 1), QList<int>{0});
    QCOMPARE(m_log->count(RunFailed), 1);
    // After the run at zero a new period starts at 59, not 60, and ends with a second run at 0.
    QCOMPARE(ticks(window, 60), countDown(59, 0));
    QCOMPARE(m_log->count(RunFailed), 2);
}

void TestMainWindow::timerDrivesTheCountdown()
{
    MainWindow window;
    auto *display = childOf<QLCDNumber>(window, "lcdNumber");
    childOf<QPushButton>(window, "startButton")->click();
    // QTRY runs the event loop while polling, so only the window's own timer can move the display
    // below 60.
    QTRY_VERIFY_WITH_TIMEOUT(display->intValue() > 0 && display->intValue() < 60, 30000);
}

void TestMainWindow::printNowRunsAndRestartsThePeriod()
{
    MainWindow window;
    // Five minutes: each period is 300 ticks.
    childOf<QSpinBox>(window, "spinBoxInterval")->setValue(5);
    childOf<QPushButton>(window, "printNowButton")->click();
    // Print Now runs even before Start, and the countdown starts from the full period.
    QCOMPARE(m_log->count(RunFailed), 1);

    // 20 ticks after the first Print Now: 299 down to 280.
    QCOMPARE(ticks(window, 20), countDown(299, 280));
    childOf<QPushButton>(window, "printNowButton")->click();
    QCOMPARE(m_log->count(RunFailed), 2);
    // The next periodic run comes a whole period later, not 280 ticks later.
    QCOMPARE(ticks(window, 299), countDown(299, 1));
    QCOMPARE(m_log->count(RunFailed), 2);
    QCOMPARE(ticks(window, 1), QList<int>{0});
    // The periodic run comes on the 300th tick after the second Print Now.
    QCOMPARE(m_log->count(RunFailed), 3);
}

void TestMainWindow::startMidPeriodKeepsTheCount()
{
    MainWindow window;
    childOf<QSpinBox>(window, "spinBoxInterval")->setValue(5);
    auto *start = childOf<QPushButton>(window, "startButton");
    start->click();
    // After 100 ticks of a 300-second period, 200 seconds remain.
    ticks(window, 100);
    start->click();
    // A second Start does not restart the count: the next tick shows 199.
    QCOMPARE(ticks(window, 1), QList<int>{199});
}

void TestMainWindow::intervalChangeAppliesFromNextPeriod()
{
    MainWindow window;
    auto *interval = childOf<QSpinBox>(window, "spinBoxInterval");
    interval->setValue(5);
    childOf<QPushButton>(window, "startButton")->click();
    // Ten ticks into a five-minute period the display shows 290.
    ticks(window, 10);
    // Shortening to two minutes leaves the current period's end where it was.
    interval->setValue(2);
    // The remaining 290 ticks run 289 down to 0 and start one run at zero.
    QCOMPARE(ticks(window, 290), countDown(289, 0));
    QCOMPARE(m_log->count(RunFailed), 1);
    // The next period uses the new interval: 2 minutes, so 120 seconds, first shown as 119.
    QCOMPARE(ticks(window, 1), QList<int>{119});
}

void TestMainWindow::startPastPeriodEndRunsAtNextTick()
{
    // The count is already past the new, shorter period when "Start" is
    // pressed: the display stops at zero and the countdown goes on.
    MainWindow window;
    auto *interval = childOf<QSpinBox>(window, "spinBoxInterval");
    auto *start = childOf<QPushButton>(window, "startButton");
    interval->setValue(5);
    start->click();
    // 180 of 300 seconds counted, so the elapsed time is already past the one-minute period about
    // to be set.
    ticks(window, 180);
    interval->setValue(1);
    start->click();

    // The overdue run happens on the very next tick, which shows 0.
    QCOMPARE(ticks(window, 1), QList<int>{0});
    QCOMPARE(m_log->count(RunFailed), 1);
    QCOMPARE(childOf<QLCDNumber>(window, "lcdNumber")->intValue(), 0);
    // Then a full new one-minute period follows: 59 down to 0, with a second run at its end.
    QCOMPARE(ticks(window, 60), countDown(59, 0));
    QCOMPARE(m_log->count(RunFailed), 2);
}

void TestMainWindow::noCopySlotRunsNothing()
{
    WindowSettings settings;
    settings.interval = 5;
    settings.periodic = true;
    store(settings);
    // TMPDIR names a folder that does not exist, so the window cannot set up its working files.
    const EnvironmentOverride tempVariable("TMPDIR", m_scratch->temp() + QStringLiteral("/gone"));
    {
        MainWindow window;
        const QString failure = window.findChild<RunStatus *>()->failureText();
        QCOMPARE(failure, QStringLiteral("Not printing. The temporary folder does not exist"));
        // With no working folder, both buttons that start runs are disabled.
        QVERIFY(!childOf<QPushButton>(window, "printNowButton")->isEnabled());
        QVERIFY(!childOf<QPushButton>(window, "startButton")->isEnabled());
        invokeSlot(&window, "printPage");
        // Lets the event loop deliver anything the direct slot call queued, before counting runs.
        QTest::qWait(100);
        // Even with periodic printing stored as on, ticks emit nothing and start no run.
        QCOMPARE(ticks(window, 120), QList<int>());
        QCOMPARE(m_log->count(RunFailed), 0);
    }
    // The first copy's choices stay as they were.
    QCOMPARE(WindowSettings::load().periodic, true);
}

void TestMainWindow::takenWorkFolderIsNamedAndPassedBy()
{
    // A shared temporary folder where another user made the program's folder
    // first, as a link to a folder of theirs.
    const QString temp = m_scratch->temp();
    // Mode 01777 is world-writable with the sticky bit, as a shared temporary folder is.
    QCOMPARE(::chmod(QFile::encodeName(temp).constData(), 01777), 0);
    // The program's usual folder name in the temporary folder is already taken, as a symbolic link
    // to another folder.
    const QString taken = temp + QStringLiteral("/vesk-printer-") + currentUserName();
    const QString theirs = m_scratch->filePath(QStringLiteral("theirs"));
    QVERIFY(QDir().mkpath(theirs));
    QVERIFY(QFile::link(theirs, taken));
    const QString runtime = m_scratch->filePath(QStringLiteral("runtime"));
    // The runtime folder must exist and be private to this user.
    QCOMPARE(::mkdir(QFile::encodeName(runtime).constData(), 0700), 0);
    const EnvironmentOverride runtimeVariable("XDG_RUNTIME_DIR", runtime);
    // An event on disk, so the run has results to write a report from.
    QVERIFY(m_scratch->writeEvent(12, 3, 0.5));

    MainWindow window;
    const QString notice = window.findChild<RunStatus *>()->noticeText();
    QCOMPARE(notice,
             QStringLiteral("Working in %1/vesk-printer, as %2 cannot be used: it is a link")
                 .arg(runtime, taken));
    QVERIFY(childOf<QPushButton>(window, "printNowButton")->isEnabled());
    childOf<QPushButton>(window, "printNowButton")->click();
    // QTRY waits while the event loop completes the run that writes the report in the runtime
    // folder.
    QTRY_VERIFY(QFile::exists(runtime + QStringLiteral("/vesk-printer/VeskPrinter.html")));
    // Nothing was written through the link into the other folder.
    QCOMPARE(QDir(theirs).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
}

void TestMainWindow::settingsThatCannotBeSavedAreSaid()
{
    const SmallFileSystem config(QStringLiteral("1m"));
    if (!config.isMounted())
        QSKIP("this process cannot mount a file system of its own");
    const QString usual = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    // User-scope INI settings now go onto the small file system; the guard restores the usual path
    // even when a check ends the test early.
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, config.path());
    const auto restorePath =
        qScopeGuard([&] { QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, usual); });
    WindowSettings stored;
    stored.interval = 7;
    store(stored);
    const QString file = WindowSettings::fileName();
    // The settings file really lies on the small file system, so making it read-only affects it.
    QVERIFY(file.startsWith(config.path()));
    QVERIFY(config.setReadOnly(true));
    const QString notWritable =
        QStringLiteral("Your choices cannot be saved: %1 cannot be written.").arg(file);
    const QString notSaved = QStringLiteral("Your choices could not be saved in %1 (the file "
                                            "cannot be written): they hold until the program "
                                            "closes.")
                                 .arg(file);
    {
        // Said at the start, and again at once when a choice cannot be kept.
        MainWindow window;
        auto *status = window.findChild<RunStatus *>();
        // startsWith, since the start-up notice may hold more text after this sentence.
        QVERIFY2(status->noticeText().startsWith(notWritable), qPrintable(status->noticeText()));
        childOf<QSpinBox>(window, "spinBoxInterval")->setValue(12);
        // A change that cannot be saved replaces the start-up notice with this one at once.
        QCOMPARE(status->noticeText(), notSaved);
        // The same message also goes to the log, exactly once.
        QCOMPARE(m_log->count(notSaved), 1);

        // Room again: the next change is kept, and the notice goes.
        QVERIFY(config.setReadOnly(false));
        childOf<QSpinBox>(window, "spinBoxInterval")->setValue(13);
        QCOMPARE(status->noticeText(), QString());
        // The change was written at once, while the window is still open.
        QCOMPARE(WindowSettings::load().interval, 13);
        // Read-only again, so the window's close and the next start both find the file unwritable.
        QVERIFY(config.setReadOnly(true));
    }
    // The next start says it again.
    MainWindow window;
    QVERIFY(window.findChild<RunStatus *>()->noticeText().startsWith(notWritable));
    // Made writable again before the file system is released.
    QVERIFY(config.setReadOnly(false));
}

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
