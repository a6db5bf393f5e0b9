#pragma once

// The program's one window: the three user choices, the countdown to the
// next print, and the print cycle.
//
// A timer ticks every second for the window's whole life; once "Start" or
// "Print Now" has set a period, each tick counts down and the end of the
// period runs a report. A successful run's report file is loaded into an
// off-screen web view; when it has loaded, its HTML is compared with the last
// page printed and, when it differs, the view is handed to the page printer,
// which keeps it until the page is out. A report file equal to that of the
// last page printed is known to make the same page and is not loaded at all. The three choices are
// read from the settings at construction and written back at destruction.

#include "pageprinter.h"

#include <QByteArray>
#include <QMainWindow>
#include <QString>
#include <QTimer>

#include <memory>

namespace Ui {
class MainWindow;
}
class QWebEngineProfile;
class QWebEngineView;

class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    explicit MainWindow(QWidget *parent = nullptr);
    ~MainWindow() override;

signals:
    void timeLeft(int seconds);

private slots:
    void start();
    void choosePrinter();
    void update();
    void printPage();
    void finishedLoading(bool ok);

private:
    void loadSettings();
    void saveSettings() const;
    void fillPrinters(const QString &storedPrinter);
    void printIfChanged(const QString &html);

    Ui::MainWindow *m_ui;
    QTimer m_timer;
    int m_totalSeconds = 0;
    int m_elapsedSeconds = 0;
    // The newest run's view, from its load until its HTML has been compared.
    std::unique_ptr<QWebEngineView> m_webView;
    // The page last handed to the printer, as the view serialised it and as
    // its report file held it; both cleared again if that print fails.
    QString m_lastPrintedHtml;
    QByteArray m_lastPrintedReport;
    // The report file of the page in m_webView.
    QByteArray m_loadingReport;

    // Every view's profile; a child of the window, so it outlives the views.
    QWebEngineProfile *m_profile;
    // Holds each view being printed until its page is out.
    PagePrinter m_pagePrinter;
};
