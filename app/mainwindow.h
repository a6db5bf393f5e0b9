#pragma once

// The program's one window: the user's choices, the countdown to the next
// print, the print cycle it drives, and below them what the cycle did.
//
// A timer ticks every second for the window's whole life; once "Start" or
// "Print Now" has set a period, each tick counts down and the end of the
// period runs a report through the print cycle; "Stop" ends the period. The
// choices are read from the settings at construction and written back at
// destruction.
//
// Each running copy of the program holds a copy slot for the window's life:
// the first copy keeps the one settings file, later copies work in folders
// and settings of their own, so two copies can feed two printers.

#include <QDateTime>
#include <QMainWindow>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <memory>

namespace Ui {
class MainWindow;
}
class CopySlot;
class PrintCycle;
class QCheckBox;
class QPushButton;
class QSpinBox;
class RunHistory;
class RunStatus;
struct PrintChoices;
struct PrinterList;
struct RunOutcome;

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
    void stop();
    void choosePrinter();
    void update();
    void printPage();
    void printAgain();
    void pollPrinters();

private:
    void addBoardChoices();
    void addRunControls();
    void addRunPanel();
    // The choices into the form; true when periodic printing was on.
    bool loadSettings();
    void saveSettings() const;
    void fillPrinters(const QString &storedPrinter);
    void showPrinters(const QStringList &names);
    void showOutcome(const RunOutcome &outcome);
    void showPeriodic();
    QString chosenPrinter() const;
    QString settingsName() const;
    PrintChoices choices() const;

    // Declared first, so it goes last: everything below may still read the form.
    std::unique_ptr<Ui::MainWindow> m_ui;
    std::unique_ptr<CopySlot> m_slot;
    QTimer m_timer;
    int m_totalSeconds = 0;
    int m_elapsedSeconds = 0;
    bool m_countdownOff = true;

    // The changed-classes mode and its rule.
    QCheckBox *m_changedOnly = nullptr;
    QSpinBox *m_changedRows = nullptr;
    QSpinBox *m_changedMinutes = nullptr;

    QPushButton *m_stopButton = nullptr;
    QPushButton *m_printAgainButton = nullptr;
    RunStatus *m_status = nullptr;
    RunHistory *m_history = nullptr;

    // The print system's printers as last listed.
    QStringList m_printers;
    QTimer m_printerPoll;
    bool m_polling = false;

    PrintCycle *m_cycle;
};
