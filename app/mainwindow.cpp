#include "mainwindow.h"
#include "ui_mainwindow.h"

#include "printcycle.h"
#include "printsystem.h"

#include <QCheckBox>
#include <QSettings>
#include <QSpinBox>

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
} // namespace Setting

constexpr int TickMs = 1000;
constexpr int SecondsPerMinute = 60;
// How long closing the window waits for a page still being printed.
constexpr int ExitPrintWaitMs = 30000;
// How long the window waits for the first list of printers before it shows.
constexpr int FirstPrinterListMs = 3000;

constexpr int MaxChangedRows = 999;
constexpr int MaxChangedMinutes = 240;

} // namespace

MainWindow::MainWindow(QWidget *parent)
    : QMainWindow(parent), m_ui(std::make_unique<Ui::MainWindow>()),
      m_cycle(new PrintCycle([this] { return choices(); }, this))
{
    m_ui->setupUi(this);
    addBoardChoices();

    connect(&m_timer, &QTimer::timeout, this, &MainWindow::update);
    m_timer.start(TickMs);
    connect(this, &MainWindow::timeLeft, m_ui->lcdNumber, qOverload<int>(&QLCDNumber::display));
    connect(m_ui->startButton, &QPushButton::clicked, this, &MainWindow::start);
    connect(m_ui->printNowButton, &QPushButton::clicked, this, &MainWindow::printPage);

    loadSettings();
}

MainWindow::~MainWindow()
{
    saveSettings();
    // Nothing new may start while the pages in hand are finished: no tick,
    // no page still loading.
    m_timer.stop();
    m_cycle->shutdown(ExitPrintWaitMs);
    delete m_cycle;
}

void MainWindow::addBoardChoices()
{
    m_changedOnly = new QCheckBox(tr("Print only classes with new results"), m_ui->centralWidget);
    m_changedOnly->setObjectName(QStringLiteral("checkBoxChangedOnly"));
    m_changedRows = new QSpinBox(m_ui->centralWidget);
    m_changedRows->setObjectName(QStringLiteral("spinBoxChangedRows"));
    m_changedRows->setRange(1, MaxChangedRows);
    m_changedMinutes = new QSpinBox(m_ui->centralWidget);
    m_changedMinutes->setObjectName(QStringLiteral("spinBoxChangedMinutes"));
    m_changedMinutes->setRange(0, MaxChangedMinutes);
}

PrintChoices MainWindow::choices() const
{
    PrintChoices choices;
    choices.printer = m_ui->comboBoxPrinter->currentText();
    choices.narrow = m_ui->checkBoxNarrow->isChecked();
    choices.changedOnly = m_changedOnly->isChecked();
    choices.rule.minChangedRows = m_changedRows->value();
    choices.rule.maxWaitMinutes = m_changedMinutes->value();
    return choices;
}

void MainWindow::loadSettings()
{
    QSettings settings(QSettings::IniFormat, QSettings::UserScope, Setting::Organisation,
                       Setting::Application);
    settings.beginGroup(Setting::Group);
    fillPrinters(settings.value(Setting::Printer, QString()).toString());
    // A missing or non-numeric interval reads as 0; the spin box raises it to 1.
    m_ui->spinBoxInterval->setValue(settings.value(Setting::Interval, QString()).toInt());
    m_ui->checkBoxNarrow->setChecked(settings.value(Setting::Narrow, false).toBool());
    m_changedOnly->setChecked(settings.value(Setting::ChangedOnly, false).toBool());
    m_changedRows->setValue(settings.value(Setting::ChangedRows, 1).toInt());
    m_changedMinutes->setValue(settings.value(Setting::ChangedMinutes, 0).toInt());
    settings.endGroup();
}

void MainWindow::saveSettings() const
{
    QSettings settings(QSettings::IniFormat, QSettings::UserScope, Setting::Organisation,
                       Setting::Application);
    settings.beginGroup(Setting::Group);
    settings.setValue(Setting::Printer, m_ui->comboBoxPrinter->currentText());
    settings.setValue(Setting::Interval, m_ui->spinBoxInterval->value());
    settings.setValue(Setting::Narrow, m_ui->checkBoxNarrow->isChecked());
    settings.setValue(Setting::ChangedOnly, m_changedOnly->isChecked());
    settings.setValue(Setting::ChangedRows, m_changedRows->value());
    settings.setValue(Setting::ChangedMinutes, m_changedMinutes->value());
    settings.endGroup();
}

void MainWindow::fillPrinters(const QString &storedPrinter)
{
    const PrinterList printers = m_cycle->printSystem()->waitForPrinters(FirstPrinterListMs);
    int selected = 0;
    int position = 0;
    for (const QString &name : printers.names) {
        m_ui->comboBoxPrinter->addItem(name);
        if (name == storedPrinter)
            selected = position;
        ++position;
    }
    m_ui->comboBoxPrinter->setCurrentIndex(selected);
}

void MainWindow::start()
{
    m_totalSeconds = m_ui->spinBoxInterval->value() * SecondsPerMinute;
}

void MainWindow::choosePrinter() {}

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
    m_totalSeconds = m_ui->spinBoxInterval->value() * SecondsPerMinute;
    m_elapsedSeconds = 0;
    m_cycle->run();
}
