#include "mainwindow.h"
#include "ui_mainwindow.h"

#include "reportview.h"
#include "veskresultreader.h"

#include <QCoreApplication>
#include <QFile>
#include <QPointer>
#include <QPrinterInfo>
#include <QSettings>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <algorithm>

namespace {

const QLatin1String kOrganisation("Trelk");
const QLatin1String kApplication("VeskPrinter");
const QLatin1String kGroup("General");
const QLatin1String kPrinterKey("printer");
const QLatin1String kIntervalKey("interval");
const QLatin1String kNarrowKey("narrow");

const char *const kLoadFailed = "Load of local web page failed";
const char *const kNoChange = "Skipped write to printer, no change in results";

constexpr int kTickMs = 1000;
constexpr int kSecondsPerMinute = 60;
// How long closing the window waits for a page still being printed.
constexpr int kExitPrintWaitMs = 30000;

// The report file as written; empty when it cannot be read, which then
// matches no page printed.
QByteArray ReportFileBytes(const QUrl &reportUrl)
{
    QFile file(reportUrl.toLocalFile());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

MainWindow::MainWindow(QWidget *parent)
    : QMainWindow(parent), m_ui(new Ui::MainWindow), m_profile(CreateReportProfile(this)),
      m_pagePrinter(this)
{
    m_ui->setupUi(this);

    connect(&m_timer, &QTimer::timeout, this, &MainWindow::update);
    m_timer.start(kTickMs);
    connect(this, &MainWindow::timeLeft, m_ui->lcdNumber, qOverload<int>(&QLCDNumber::display));
    connect(m_ui->startButton, &QPushButton::clicked, this, &MainWindow::start);
    connect(m_ui->printNowButton, &QPushButton::clicked, this, &MainWindow::printPage);

    loadSettings();
}

MainWindow::~MainWindow()
{
    saveSettings();
    delete m_ui;

    m_pagePrinter.finishPending(kExitPrintWaitMs);
    m_webView.reset();
    // Views released with deleteLater must be gone before their profile.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void MainWindow::loadSettings()
{
    QSettings settings(QSettings::IniFormat, QSettings::UserScope, kOrganisation, kApplication);
    settings.beginGroup(kGroup);
    fillPrinters(settings.value(kPrinterKey, QString()).toString());
    // A missing or non-numeric interval reads as 0; the spin box raises it to 1.
    m_ui->spinBoxInterval->setValue(settings.value(kIntervalKey, QString()).toInt());
    m_ui->checkBoxNarrow->setChecked(settings.value(kNarrowKey, false).toBool());
    settings.endGroup();
}

void MainWindow::saveSettings() const
{
    QSettings settings(QSettings::IniFormat, QSettings::UserScope, kOrganisation, kApplication);
    settings.beginGroup(kGroup);
    settings.setValue(kPrinterKey, m_ui->comboBoxPrinter->currentText());
    settings.setValue(kIntervalKey, m_ui->spinBoxInterval->value());
    settings.setValue(kNarrowKey, m_ui->checkBoxNarrow->isChecked());
    settings.endGroup();
}

void MainWindow::fillPrinters(const QString &storedPrinter)
{
    int selected = 0;
    int position = 0;
    for (const QPrinterInfo &printer : QPrinterInfo::availablePrinters()) {
        m_ui->comboBoxPrinter->addItem(printer.printerName());
        if (printer.printerName() == storedPrinter)
            selected = position;
        ++position;
    }
    m_ui->comboBoxPrinter->setCurrentIndex(selected);
}

void MainWindow::start()
{
    m_totalSeconds = m_ui->spinBoxInterval->value() * kSecondsPerMinute;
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
    m_totalSeconds = m_ui->spinBoxInterval->value() * kSecondsPerMinute;
    m_elapsedSeconds = 0;

    CVeskResultReader reader;
    if (!reader.CreateReport(m_ui->checkBoxNarrow->isChecked()))
        return;

    // Only the newest run is printed: an earlier page still loading, or
    // still being read back, is dropped with its view.
    m_webView.reset();
    // Loading a page costs the web engine time and some memory it never
    // returns; the same report file would only make the same page again.
    const QByteArray report = ReportFileBytes(reader.m_url);
    if (!m_lastPrintedReport.isEmpty() && report == m_lastPrintedReport) {
        qWarning() << kNoChange;
        return;
    }
    m_loadingReport = report;
    m_webView.reset(CreateReportView(m_profile, reader.m_url));
    connect(m_webView.get(), &QWebEngineView::loadFinished, this, &MainWindow::finishedLoading);
    m_webView->setUrl(reader.m_url);
}

void MainWindow::finishedLoading(bool ok)
{
    if (!m_webView || sender() != m_webView.get())
        return;
    if (!ok) {
        qWarning() << kLoadFailed;
        m_webView.release()->deleteLater();
        return;
    }
    const QPointer<QWebEngineView> view = m_webView.get();
    m_webView->page()->toHtml([this, view](const QString &html) {
        // A later run may have dropped this view meanwhile.
        if (view && view == m_webView.get())
            printIfChanged(html);
    });
}

void MainWindow::printIfChanged(const QString &html)
{
    // Called back by the view's own page, so the view goes only later.
    QWebEngineView *view = m_webView.release();
    if (html == m_lastPrintedHtml) {
        qWarning() << kNoChange;
        view->deleteLater();
        return;
    }
    // Remembered at once, so that a run while this page is still printing
    // compares with it; forgotten again if the print fails.
    m_lastPrintedHtml = html;
    m_lastPrintedReport = m_loadingReport;
    m_pagePrinter.print(view, m_ui->comboBoxPrinter->currentText(), [this, html](bool printed) {
        if (!printed && m_lastPrintedHtml == html) {
            m_lastPrintedHtml.clear();
            m_lastPrintedReport.clear();
        }
    });
}
