#include "mainwindow.h"
#include "ui_mainwindow.h"

#include "printcycle.h"
#include "printsystem.h"
#include "runhistory.h"
#include "runoutcome.h"
#include "runstatus.h"
#include "workfolder.h"

#include <QCheckBox>
#include <QDockWidget>
#include <QGridLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>

namespace {

namespace Setting {
constexpr QLatin1String Organisation("Trelk");
constexpr QLatin1String Application("VeskPrinter");
constexpr QLatin1String Group("General");
constexpr QLatin1String Printer("printer");
constexpr QLatin1String Interval("interval");
constexpr QLatin1String Narrow("narrow");
constexpr QLatin1String ChangedOnly("changedOnly");
constexpr QLatin1String ChangedRows("changedRows");
constexpr QLatin1String ChangedMinutes("changedMinutes");
constexpr QLatin1String Periodic("periodic");
} // namespace Setting

constexpr int TickMs = 1000;
constexpr int SecondsPerMinute = 60;
// How long closing the window waits for a page still being printed.
constexpr int ExitPrintWaitMs = 30000;
// How long the window waits for the first list of printers before it shows.
constexpr int FirstPrinterListMs = 3000;
// How often the printer list is asked again, to follow printers added or removed.
constexpr int PrinterPollMs = 5000;

constexpr int MaxChangedRows = 999;
constexpr int MaxChangedMinutes = 240;

// Where the form's second row of buttons and the changed-classes choices go:
// below the first row, lined up with the form's left edge and its spacing.
constexpr int FormLeft = 21;
constexpr int ButtonRowGap = 6;
constexpr int BoardChoicesGap = 14;
constexpr int FormRightMargin = 21;
constexpr int FormBottomMargin = 10;
// Wide enough for a status line and a history line to read without wrapping much.
constexpr int WindowWidth = 560;
// Room beyond the fewest lines of history the panel allows: a few more
// lines, or a failure shown above them.
constexpr int ExtraLines = 6;

// The text shown for a printer that was chosen but is not listed now.
QString unavailableEntry(const QString &printer)
{
    return MainWindow::tr("%1 (not available)").arg(printer);
}

} // namespace

MainWindow::MainWindow(QWidget *parent)
    : QMainWindow(parent), m_ui(std::make_unique<Ui::MainWindow>()),
      m_slot(std::make_unique<CopySlot>()),
      m_cycle(new PrintCycle([this] { return choices(); }, this))
{
    m_ui->setupUi(this);
    m_cycle->setCopyNumber(m_slot->copyNumber());
    // The first copy works where the report run finds its folder on each run;
    // later copies in folders of their own.
    if (m_slot->copyNumber() > 1) {
        m_cycle->setWorkFolder(m_slot->folder());
        setWindowTitle(tr("%1 (copy %2)").arg(windowTitle()).arg(m_slot->copyNumber()));
    }
    // Solid digits read better than outlines; "OFF" while nothing counts.
    m_ui->lcdNumber->setSegmentStyle(QLCDNumber::Flat);
    addBoardChoices();
    addRunControls();
    addRunPanel();

    connect(&m_timer, &QTimer::timeout, this, &MainWindow::update);
    m_timer.start(TickMs);
    connect(this, &MainWindow::timeLeft, m_ui->lcdNumber, qOverload<int>(&QLCDNumber::display));
    connect(m_ui->startButton, &QPushButton::clicked, this, &MainWindow::start);
    connect(m_ui->printNowButton, &QPushButton::clicked, this, &MainWindow::printPage);
    connect(m_ui->comboBoxPrinter, &QComboBox::activated, this, &MainWindow::choosePrinter);
    connect(m_cycle, &PrintCycle::finished, this, &MainWindow::showOutcome);

    const bool periodic = loadSettings();
    showPeriodic();

    connect(&m_printerPoll, &QTimer::timeout, this, &MainWindow::pollPrinters);
    m_printerPoll.start(PrinterPollMs);

    if (m_slot->copyNumber() == 0) {
        qWarning("%s", qUtf8Printable(m_slot->problem()));
        m_status->setBlocked(m_slot->problem());
        for (QPushButton *button : {m_ui->startButton, m_ui->printNowButton, m_stopButton})
            button->setEnabled(false);
    } else if (periodic) {
        // Periodic printing was on when the window closed: it goes on, with a
        // print at once.
        QTimer::singleShot(0, this, &MainWindow::printPage);
    }
}

MainWindow::~MainWindow()
{
    // A window that claimed no copy slot has no settings of its own to keep.
    if (m_slot->copyNumber() != 0)
        saveSettings();
    // Nothing new may start while the pages in hand are finished: no tick,
    // no page still loading.
    m_timer.stop();
    m_printerPoll.stop();
    m_cycle->shutdown(ExitPrintWaitMs);
    delete m_cycle;
}

void MainWindow::addBoardChoices()
{
    auto *box = new QWidget(m_ui->centralWidget);
    box->setObjectName(QStringLiteral("boardChoices"));
    m_changedOnly = new QCheckBox(tr("Print only classes with new results"), box);
    m_changedOnly->setObjectName(QStringLiteral("checkBoxChangedOnly"));
    m_changedRows = new QSpinBox(box);
    m_changedRows->setObjectName(QStringLiteral("spinBoxChangedRows"));
    m_changedRows->setRange(1, MaxChangedRows);
    m_changedMinutes = new QSpinBox(box);
    m_changedMinutes->setObjectName(QStringLiteral("spinBoxChangedMinutes"));
    m_changedMinutes->setRange(0, MaxChangedMinutes);

    auto *grid = new QGridLayout(box);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(6);
    grid->setColumnMinimumWidth(0, 18);
    grid->addWidget(m_changedOnly, 0, 0, 1, 4);
    const auto addRule = [&](int row, const QString &before, QSpinBox *spin, const QString &after) {
        auto *label = new QLabel(before, box);
        label->setBuddy(spin);
        grid->addWidget(label, row, 1);
        grid->addWidget(spin, row, 2);
        grid->addWidget(new QLabel(after, box), row, 3);
    };
    addRule(1, tr("Print a changed class when"), m_changedRows, tr("rows changed"));
    addRule(2, tr("or when its oldest change is"), m_changedMinutes,
            tr("minutes old (0: at once)"));
    for (QSpinBox *spin : {m_changedRows, m_changedMinutes}) {
        spin->setEnabled(false);
        connect(m_changedOnly, &QCheckBox::toggled, spin, &QWidget::setEnabled);
    }
    box->adjustSize();
}

void MainWindow::addRunControls()
{
    // A second row under "Start" and "Print Now": "Stop" under the one,
    // "Print Again" under the other.
    const QRect start = m_ui->startButton->geometry();
    const QRect now = m_ui->printNowButton->geometry();
    const int top = start.bottom() + 1 + ButtonRowGap;

    m_stopButton = new QPushButton(tr("Stop"), m_ui->centralWidget);
    m_stopButton->setObjectName(QStringLiteral("stopButton"));
    m_stopButton->setToolTip(tr("Stops periodic printing"));
    m_stopButton->setGeometry(start.left(), top, start.width(), start.height());
    connect(m_stopButton, &QPushButton::clicked, this, &MainWindow::stop);

    m_printAgainButton = new QPushButton(tr("Print Again"), m_ui->centralWidget);
    m_printAgainButton->setObjectName(QStringLiteral("printAgainButton"));
    m_printAgainButton->setToolTip(
        tr("Prints the last page once more, though nothing changed (after a paper jam)"));
    m_printAgainButton->setGeometry(now.left(), top,
                                    std::max(now.width(), m_printAgainButton->sizeHint().width()),
                                    now.height());
    m_printAgainButton->setEnabled(false);
    connect(m_printAgainButton, &QPushButton::clicked, this, &MainWindow::printAgain);

    auto *box = m_ui->centralWidget->findChild<QWidget *>(QStringLiteral("boardChoices"));
    box->move(FormLeft, top + now.height() + BoardChoicesGap);

    int right = m_printAgainButton->geometry().right();
    right = std::max({right, box->geometry().right(), m_ui->widget->geometry().right()});
    m_ui->centralWidget->setMinimumSize(right + FormRightMargin,
                                        box->geometry().bottom() + FormBottomMargin);
}

void MainWindow::addRunPanel()
{
    auto *panel = new QWidget;
    panel->setObjectName(QStringLiteral("runPanel"));
    m_status = new RunStatus(panel);
    m_history = new RunHistory(panel);
    auto *layout = new QVBoxLayout(panel);
    layout->setContentsMargins(FormLeft, 0, FormRightMargin, 6);
    layout->addWidget(m_status);
    layout->addWidget(m_history, 1);

    // A fixed panel below the form, that takes any height the window gains.
    auto *dock = new QDockWidget(this);
    dock->setObjectName(QStringLiteral("runDock"));
    dock->setFeatures(QDockWidget::NoDockWidgetFeatures);
    dock->setTitleBarWidget(new QWidget(dock));
    dock->setWidget(panel);
    addDockWidget(Qt::BottomDockWidgetArea, dock);
    m_ui->centralWidget->setMaximumHeight(m_ui->centralWidget->minimumHeight());
    // Nothing to drag between the form and the panel.
    setStyleSheet(QStringLiteral("QMainWindow::separator { width: 0px; height: 0px; }"));
    resize(std::max(WindowWidth, minimumSizeHint().width()),
           minimumSizeHint().height() + ExtraLines * fontMetrics().lineSpacing());
}

PrintChoices MainWindow::choices() const
{
    PrintChoices choices;
    choices.printer = chosenPrinter();
    choices.narrow = m_ui->checkBoxNarrow->isChecked();
    choices.changedOnly = m_changedOnly->isChecked();
    choices.rule.minChangedRows = m_changedRows->value();
    choices.rule.maxWaitMinutes = m_changedMinutes->value();
    choices.intervalMinutes = m_ui->spinBoxInterval->value();
    return choices;
}

QString MainWindow::chosenPrinter() const
{
    // Every entry keeps the printer's own name beside the text shown.
    return m_ui->comboBoxPrinter->currentData().toString();
}

QString MainWindow::settingsName() const
{
    // The first copy keeps the one settings file; each later copy its own.
    return m_slot->copyNumber() > 1
               ? QStringLiteral("%1-%2").arg(Setting::Application).arg(m_slot->copyNumber())
               : QString(Setting::Application);
}

bool MainWindow::loadSettings()
{
    QSettings settings(QSettings::IniFormat, QSettings::UserScope, Setting::Organisation,
                       settingsName());
    settings.beginGroup(Setting::Group);
    fillPrinters(settings.value(Setting::Printer, QString()).toString());
    // A missing or non-numeric interval reads as 0; the spin box raises it to 1.
    m_ui->spinBoxInterval->setValue(settings.value(Setting::Interval, QString()).toInt());
    m_ui->checkBoxNarrow->setChecked(settings.value(Setting::Narrow, false).toBool());
    m_changedOnly->setChecked(settings.value(Setting::ChangedOnly, false).toBool());
    m_changedRows->setValue(settings.value(Setting::ChangedRows, 1).toInt());
    m_changedMinutes->setValue(settings.value(Setting::ChangedMinutes, 0).toInt());
    return settings.value(Setting::Periodic, false).toBool();
}

void MainWindow::saveSettings() const
{
    QSettings settings(QSettings::IniFormat, QSettings::UserScope, Setting::Organisation,
                       settingsName());
    settings.beginGroup(Setting::Group);
    settings.setValue(Setting::Printer, chosenPrinter());
    settings.setValue(Setting::Interval, m_ui->spinBoxInterval->value());
    settings.setValue(Setting::Narrow, m_ui->checkBoxNarrow->isChecked());
    settings.setValue(Setting::ChangedOnly, m_changedOnly->isChecked());
    settings.setValue(Setting::ChangedRows, m_changedRows->value());
    settings.setValue(Setting::ChangedMinutes, m_changedMinutes->value());
    settings.setValue(Setting::Periodic, m_totalSeconds > 0);
    settings.endGroup();
}

void MainWindow::fillPrinters(const QString &storedPrinter)
{
    const PrinterList printers = m_cycle->printSystem()->waitForPrinters(FirstPrinterListMs);
    if (!printers.answered) {
        // Nothing known yet: keep the printer chosen last time, as it is;
        // the next list says whether it is there.
        if (!storedPrinter.isEmpty())
            m_ui->comboBoxPrinter->addItem(storedPrinter, storedPrinter);
        m_status->setPrinterNotice(
            tr("The print system did not list its printers (%1); asking again.")
                .arg(printers.failure));
        return;
    }
    // A first start, with no printer chosen yet, takes the first one listed.
    if (storedPrinter.isEmpty() && !printers.names.isEmpty()) {
        m_ui->comboBoxPrinter->addItem(printers.names.first(), printers.names.first());
    } else if (!storedPrinter.isEmpty()) {
        m_ui->comboBoxPrinter->addItem(storedPrinter, storedPrinter);
    }
    showPrinters(printers.names);
}

void MainWindow::pollPrinters()
{
    if (m_polling)
        return;
    m_polling = true;
    const QPointer<MainWindow> window(this);
    m_cycle->printSystem()->listPrinters([window](const PrinterList &printers) {
        if (!window)
            return;
        window->m_polling = false;
        if (printers.answered)
            window->showPrinters(printers.names);
    });
}

void MainWindow::showPrinters(const QStringList &names)
{
    QComboBox *box = m_ui->comboBoxPrinter;
    const QString chosen = chosenPrinter();
    const bool missing = !chosen.isEmpty() && !names.contains(chosen);
    QStringList entries = names;
    if (missing)
        entries.append(chosen);

    QStringList shown;
    for (int i = 0; i < box->count(); ++i)
        shown.append(box->itemData(i).toString());
    const bool wasMissing = box->currentText() != chosen;
    if (shown != entries || wasMissing != missing) {
        // Rebuilt in place, the choice kept: the choice itself never changes here.
        const QSignalBlocker blocker(box);
        box->clear();
        for (const QString &name : names)
            box->addItem(name, name);
        if (missing)
            box->addItem(unavailableEntry(chosen), chosen);
        box->setCurrentIndex(std::max(0, int(entries.indexOf(chosen))));
    }
    m_printers = names;
    m_status->setPrinterNotice(
        missing
            ? tr("Printer %1 is not available: connect it, or choose another printer.").arg(chosen)
            : QString());
}

void MainWindow::choosePrinter()
{
    // A printer marked as not available that is no longer chosen goes.
    showPrinters(m_printers);
}

void MainWindow::start()
{
    m_totalSeconds = m_ui->spinBoxInterval->value() * SecondsPerMinute;
    showPeriodic();
}

void MainWindow::stop()
{
    m_totalSeconds = 0;
    m_elapsedSeconds = 0;
    showPeriodic();
}

void MainWindow::update()
{
    if (m_totalSeconds <= 0)
        return;
    ++m_elapsedSeconds;
    emit timeLeft(std::max(0, m_totalSeconds - m_elapsedSeconds));
    // "Start" with a shorter interval can leave the count past the period's
    // end: that period is over too.
    if (m_elapsedSeconds >= m_totalSeconds)
        printPage();
}

void MainWindow::printPage()
{
    if (m_slot->copyNumber() == 0)
        return;
    m_totalSeconds = m_ui->spinBoxInterval->value() * SecondsPerMinute;
    m_elapsedSeconds = 0;
    showPeriodic();
    m_cycle->run();
}

void MainWindow::printAgain()
{
    m_cycle->reprint();
}

void MainWindow::showOutcome(const RunOutcome &outcome)
{
    m_status->showOutcome(outcome);
    m_history->add(outcome);
    m_printAgainButton->setEnabled(m_cycle->canReprint());
}

void MainWindow::showPeriodic()
{
    const bool on = m_totalSeconds > 0;
    const int left = std::max(0, m_totalSeconds - m_elapsedSeconds);
    m_status->setPeriodic(on, QDateTime::currentDateTime().addSecs(left));
    // The count shows at once when periodic printing starts; once it runs,
    // the ticks show it.
    if (!on)
        m_ui->lcdNumber->display(QStringLiteral("OFF"));
    else if (m_countdownOff)
        m_ui->lcdNumber->display(left);
    m_countdownOff = !on;
    m_stopButton->setEnabled(on && m_slot->copyNumber() != 0);
}
