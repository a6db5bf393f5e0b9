#pragma once

// The program's one window: the user's choices, the countdown to the next
// print, the print cycle it drives, and below them what the cycle did.
//
// The form (mainwindow.ui) holds every widget; this class gives them their
// behaviour. A timer ticks every second for the window's whole life; once
// "Start" or "Print Now" has set a period, each tick counts down and the end
// of the period runs a report through the print cycle; "Stop" ends the
// period. The choices are read from the settings at construction and
// written back at destruction.
//
// Each running copy of the program holds a copy slot for the window's life:
// the first copy keeps the one settings file, later copies work in folders
// and settings of their own, so two copies can feed two printers.

#include <QDateTime>
#include <QMainWindow>
#include <QPointer>
#include <QTimer>

#include <memory>

namespace Ui {
class MainWindow;
}
class BoardPanel;
class CopySlot;
class PrintCycle;
class PrinterChoice;
class SheetPreview;
struct PrintChoices;
struct RunOutcome;
struct WindowSettings;

class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    explicit MainWindow(QWidget *parent = nullptr);
    ~MainWindow() override;

    // For tests and benchmarks that follow the prints the window starts.
    PrintCycle *printCycle() const { return m_cycle.get(); }
    BoardPanel *boardPanel() const { return m_boardPanel.get(); }

signals:
    void timeLeft(int seconds);

private slots:
    void start();
    void stop();
    void choosePrinter();
    void update();
    void printPage();
    void printAgain();
    // Shows the sheets the next print would make, without printing them.
    void preview();
    void pollPrinters();
    void saveSettings();

private:
    void showSettings(const WindowSettings &settings);
    WindowSettings currentSettings() const;
    PrintChoices choices() const;
    void showOutcome(const RunOutcome &outcome);
    void showPeriodic();
    QDateTime nextPrint() const;
    int copyNumber() const;

    // Declared first, so it goes last: everything below may still read the form.
    std::unique_ptr<Ui::MainWindow> m_ui;
    std::unique_ptr<CopySlot> m_slot;
    // Reads the form through choices(); goes before the form.
    std::unique_ptr<PrintCycle> m_cycle;
    // Asks the cycle's print system; goes before the cycle.
    std::unique_ptr<PrinterChoice> m_printerChoice;
    // Shows every run's results on screens; reads the form.
    std::unique_ptr<BoardPanel> m_boardPanel;
    QTimer m_timer;
    // Follows printers added or removed.
    QTimer m_printerPoll;
    // Made on first use, a child of the window; whoever closes it for good may delete it.
    QPointer<SheetPreview> m_sheetPreview;
    int m_totalSeconds = 0;
    int m_elapsedSeconds = 0;
    bool m_countdownOff = true;
};
