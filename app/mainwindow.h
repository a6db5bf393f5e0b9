#pragma once

// The program's one window: the user's choices, the countdown to the next
// print, and the print cycle it drives.
//
// A timer ticks every second for the window's whole life; once "Start" or
// "Print Now" has set a period, each tick counts down and the end of the
// period runs a report through the print cycle. The choices are read from
// the settings at construction and written back at destruction.

#include <QMainWindow>
#include <QString>
#include <QTimer>

#include <memory>

namespace Ui {
class MainWindow;
}
class PrintCycle;
class QCheckBox;
class QSpinBox;
struct PrintChoices;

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

private:
    void addBoardChoices();
    void loadSettings();
    void saveSettings() const;
    void fillPrinters(const QString &storedPrinter);
    PrintChoices choices() const;

    // Declared first, so it goes last: everything below may still read the form.
    std::unique_ptr<Ui::MainWindow> m_ui;
    QTimer m_timer;
    int m_totalSeconds = 0;
    int m_elapsedSeconds = 0;

    // The changed-classes mode and its rule.
    QCheckBox *m_changedOnly = nullptr;
    QSpinBox *m_changedRows = nullptr;
    QSpinBox *m_changedMinutes = nullptr;

    PrintCycle *m_cycle;
};
