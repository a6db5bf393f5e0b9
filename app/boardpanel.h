#pragma once

// The window's part for the results on screens: the choice to serve them
// and on which port, the addresses TVs and phones open (and a QR code of
// the first, for phones), and the folder the board is also written into.
// It owns the board and hands it every run's results.

#include "board.h"

#include <QObject>
#include <QString>
#include <QStringList>

namespace Ui {
class MainWindow;
}
struct WindowSettings;

// The web addresses of this computer that other devices can reach, IPv4
// first: one per address of the machine that is not loopback or link-local.
QStringList boardAddresses(quint16 port);

class BoardPanel : public QObject
{
    Q_OBJECT

public:
    BoardPanel(Ui::MainWindow *ui, QObject *parent = nullptr);

    void showSettings(const WindowSettings &settings);
    void fillSettings(WindowSettings &settings) const;

    // Seconds between periodic runs, 0 while they are off.
    void setInterval(int seconds) { m_board.setInterval(seconds); }
    void publish(const ResultsSnapshot &snapshot) { m_board.publish(snapshot); }

    Board *board() { return &m_board; }

private:
    void applyServing();
    void applyFolder();
    void chooseFolder();
    void showListening(quint16 port);
    void showServingFailed(const QString &reason);

    Ui::MainWindow *m_ui;
    Board m_board;
};
