#pragma once

// The results on screens: the newest report run's results offered to TVs
// and phones by an embedded web server, and written into a folder for any
// other web server to offer. Everything runs on a thread of its own; this
// object only hands over what the window and the print cycle give it.

#include "boardserver.h"
#include "resultssnapshot.h"

#include <QObject>
#include <QThread>

class BoardWorker;

class Board : public QObject
{
    Q_OBJECT

public:
    explicit Board(QObject *parent = nullptr);
    ~Board() override;

    // Serves on every address at `port` (0: any free port); listening() or
    // servingFailed() tells how it went.
    void startServing(quint16 port, const ConnectionGate::Limits &limits = {});
    void stopServing();
    // The folder the board is also written into after every run; empty for none.
    void setFolder(const QString &folder);
    // Seconds between periodic runs, 0 when runs are started by hand.
    void setInterval(int seconds);
    void publish(const ResultsSnapshot &snapshot);

signals:
    void listening(quint16 port);
    void servingFailed(const QString &reason);
    void folderFailed(const QString &reason);
    // The files of a run are being served and written.
    void published();

private:
    QThread m_thread;
    BoardWorker *m_worker;
};
