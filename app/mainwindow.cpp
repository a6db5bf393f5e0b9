#include "mainwindow.h"
#include "ui_mainwindow.h"

#include "boardpanel.h"
#include "freedmemory.h"
#include "printcycle.h"
#include "printerchoice.h"
#include "runoutcome.h"
#include "sheetpreview.h"
#include "windowsettings.h"
#include "windowtext.h"
#include "workfolder.h"

#include <QDateTime>

#include <algorithm>

namespace {

constexpr int TickMs = 1000;
constexpr int SecondsPerMinute = 60;
// How long closing the window waits for a page still being printed.
constexpr int ExitPrintWaitMs = 30000;
// How often the printer list is asked again.
constexpr int PrinterPollMs = 5000;

} // namespace

MainWindow::MainWindow(QWidget *parent)
    : QMainWindow(parent), m_ui(std::make_unique<Ui::MainWindow>()),
      m_slot(std::make_unique<CopySlot>()),
      m_cycle(std::make_unique<PrintCycle>([this] { return choices(); }))
{
    m_ui->setupUi(this);
    m_cycle->setCopyNumber(m_slot->copyNumber());
    // The panel below the form is part of the window: no title bar to drag.
    m_ui->runDock->setTitleBarWidget(new QWidget(m_ui->runDock));
    m_printerChoice =
        std::make_unique<PrinterChoice>(m_ui->comboBoxPrinter, m_cycle->printSystem());
    m_boardPanel = std::make_unique<BoardPanel>(m_ui.get());
    // The first copy works where the report run finds its folder on each run;
    // later copies in folders of their own.
    if (copyNumber() > 1) {
        m_cycle->setWorkFolder(m_slot->folder());
        setWindowTitle(tr("%1 (copy %2)").arg(windowTitle()).arg(copyNumber()));
    }

    connect(&m_timer, &QTimer::timeout, this, &MainWindow::update);
    m_timer.start(TickMs);
    connect(this, &MainWindow::timeLeft, m_ui->lcdNumber, qOverload<int>(&QLCDNumber::display));
    connect(m_ui->startButton, &QPushButton::clicked, this, &MainWindow::start);
    connect(m_ui->printNowButton, &QPushButton::clicked, this, &MainWindow::printPage);
    connect(m_ui->stopButton, &QPushButton::clicked, this, &MainWindow::stop);
    connect(m_ui->printAgainButton, &QPushButton::clicked, this, &MainWindow::printAgain);
    connect(m_ui->previewButton, &QPushButton::clicked, this, &MainWindow::preview);
    connect(m_ui->comboBoxPrinter, &QComboBox::activated, this, &MainWindow::choosePrinter);
    connect(m_printerChoice.get(), &PrinterChoice::noticeChanged, m_ui->runStatus,
            &RunStatus::setPrinterNotice);
    connect(m_cycle.get(), &PrintCycle::finished, this, &MainWindow::showOutcome);
    connect(m_cycle.get(), &PrintCycle::resultsRead, m_boardPanel.get(), &BoardPanel::publish);
    connect(&m_printerPoll, &QTimer::timeout, this, &MainWindow::pollPrinters);
    m_printerPoll.start(PrinterPollMs);

    const WindowSettings settings = WindowSettings::load(std::max(1, copyNumber()));
    showSettings(settings);
    showPeriodic();
    if (copyNumber() != 0) {
        // A change is kept at once, so the user learns now, not after closing,
        // that it cannot be.
        for (QSpinBox *spin :
             {m_ui->spinBoxInterval, m_ui->spinBoxChangedRows, m_ui->spinBoxChangedMinutes})
            connect(spin, &QSpinBox::valueChanged, this, &MainWindow::saveSettings);
        for (QCheckBox *box : {m_ui->checkBoxNarrow, m_ui->checkBoxChangedOnly, m_ui->checkBoxBoard,
                               m_ui->checkBoxBoardFolder})
            connect(box, &QCheckBox::toggled, this, &MainWindow::saveSettings);
        connect(m_ui->spinBoxBoardPort, &QSpinBox::editingFinished, this,
                &MainWindow::saveSettings);
        connect(m_ui->lineEditBoardFolder, &QLineEdit::editingFinished, this,
                &MainWindow::saveSettings);
        connect(m_ui->comboBoxPrinter, &QComboBox::currentIndexChanged, this,
                &MainWindow::saveSettings);
        if (!WindowSettings::isWritable(copyNumber()))
            m_ui->runStatus->setNotice(
                RunStatus::Notice::Settings,
                tr(WindowText::SettingsNotWritable).arg(WindowSettings::fileName(copyNumber())));
    }

    if (!m_slot->note().isEmpty()) {
        qWarning("%s", qUtf8Printable(m_slot->note()));
        m_ui->runStatus->setNotice(RunStatus::Notice::WorkFolder, m_slot->note());
    }
    if (copyNumber() == 0) {
        qWarning("%s", qUtf8Printable(m_slot->problem()));
        m_ui->runStatus->setBlocked(m_slot->problem());
        for (QPushButton *button :
             {m_ui->startButton, m_ui->printNowButton, m_ui->stopButton, m_ui->previewButton})
            button->setEnabled(false);
    } else if (settings.periodic) {
        // Periodic printing was on when the window closed: the countdown goes
        // on, but nothing prints before it ends or a button is pressed, as
        // the competition named now may not be the one printed then.
        start();
        m_ui->runStatus->setPeriodicResumed(nextPrint());
        m_ui->runHistory->addNote(
            tr(WindowText::PeriodicResumed).arg(nextPrint().toString(QStringLiteral("HH:mm:ss"))));
    }
}

MainWindow::~MainWindow()
{
    saveSettings();
    // Nothing new may start while the pages in hand are finished.
    m_timer.stop();
    m_printerPoll.stop();
    m_cycle->shutdown(ExitPrintWaitMs);
}

int MainWindow::copyNumber() const
{
    return m_slot->copyNumber();
}

void MainWindow::saveSettings()
{
    // A window that claimed no copy slot has no settings of its own to keep.
    if (copyNumber() == 0)
        return;
    const QSettings::Status status = currentSettings().save(copyNumber());
    QString problem;
    if (status != QSettings::NoError) {
        problem = tr(WindowText::SettingsNotSaved)
                      .arg(WindowSettings::fileName(copyNumber()),
                           tr(status == QSettings::FormatError ? WindowText::SettingsFormatError
                                                               : WindowText::SettingsAccessError));
        qWarning("%s", qUtf8Printable(problem));
    }
    m_ui->runStatus->setNotice(RunStatus::Notice::Settings, problem);
}

void MainWindow::showSettings(const WindowSettings &settings)
{
    m_printerChoice->fill(settings.printer);
    // The spin box raises an interval below its minimum, as a missing one.
    m_ui->spinBoxInterval->setValue(settings.interval);
    m_ui->checkBoxNarrow->setChecked(settings.narrow);
    m_ui->checkBoxChangedOnly->setChecked(settings.changedOnly);
    m_ui->spinBoxChangedRows->setValue(settings.changedRows);
    m_ui->spinBoxChangedMinutes->setValue(settings.changedMinutes);
    m_ui->checkBoxFinishedOnly->setChecked(settings.finishedOnly);
    m_ui->spinBoxTopPlaces->setValue(settings.topPlaces);
    m_boardPanel->showSettings(settings);
}

WindowSettings MainWindow::currentSettings() const
{
    WindowSettings settings;
    settings.printer = m_printerChoice->chosen();
    settings.interval = m_ui->spinBoxInterval->value();
    settings.narrow = m_ui->checkBoxNarrow->isChecked();
    settings.changedOnly = m_ui->checkBoxChangedOnly->isChecked();
    settings.changedRows = m_ui->spinBoxChangedRows->value();
    settings.changedMinutes = m_ui->spinBoxChangedMinutes->value();
    settings.finishedOnly = m_ui->checkBoxFinishedOnly->isChecked();
    settings.topPlaces = m_ui->spinBoxTopPlaces->value();
    settings.periodic = m_totalSeconds > 0;
    m_boardPanel->fillSettings(settings);
    return settings;
}

PrintChoices MainWindow::choices() const
{
    PrintChoices choices;
    choices.printer = m_printerChoice->chosen();
    choices.narrow = m_ui->checkBoxNarrow->isChecked();
    choices.changedOnly = m_ui->checkBoxChangedOnly->isChecked();
    choices.rule.minChangedRows = m_ui->spinBoxChangedRows->value();
    choices.rule.maxWaitMinutes = m_ui->spinBoxChangedMinutes->value();
    choices.rows.finishedOnly = m_ui->checkBoxFinishedOnly->isChecked();
    choices.rows.topPlaces = m_ui->spinBoxTopPlaces->value();
    choices.intervalMinutes = m_ui->spinBoxInterval->value();
    return choices;
}

void MainWindow::choosePrinter()
{
    m_printerChoice->refresh();
}

void MainWindow::pollPrinters()
{
    m_printerChoice->poll();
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
    if (copyNumber() == 0)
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

void MainWindow::preview()
{
    if (copyNumber() == 0)
        return;
    m_cycle->preview([this](const SheetsPreview &sheets) {
        if (!m_sheetPreview)
            m_sheetPreview = new SheetPreview(this);
        m_sheetPreview->showSheets(sheets);
    });
}

void MainWindow::showOutcome(const RunOutcome &outcome)
{
    m_ui->runStatus->showOutcome(outcome);
    m_ui->runHistory->add(outcome);
    m_ui->printAgainButton->setEnabled(m_cycle->canReprint());
    // A run's pages are freed by now.
    returnFreedMemory();
}

QDateTime MainWindow::nextPrint() const
{
    return QDateTime::currentDateTime().addSecs(std::max(0, m_totalSeconds - m_elapsedSeconds));
}

void MainWindow::showPeriodic()
{
    const bool on = m_totalSeconds > 0;
    const int left = std::max(0, m_totalSeconds - m_elapsedSeconds);
    m_ui->runStatus->setPeriodic(on, nextPrint());
    m_boardPanel->setInterval(m_totalSeconds);
    // The count shows at once when periodic printing starts; once it runs,
    // the ticks show it.
    if (!on)
        m_ui->lcdNumber->display(QStringLiteral("OFF"));
    else if (m_countdownOff)
        m_ui->lcdNumber->display(left);
    const bool changed = m_countdownOff == on;
    m_countdownOff = !on;
    if (changed)
        saveSettings();
    m_ui->stopButton->setEnabled(on && copyNumber() != 0);
}
