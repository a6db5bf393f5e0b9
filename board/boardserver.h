#pragma once

// The screens' web server: GET and HEAD of the board's files, nothing else.
//
// The HTTP library parses the requests; the connection gate in front of it
// bounds what a client can hold: the number of connections, the bytes of a
// request, the time a request may take to arrive or its answer to be taken,
// and the time a connection may sit idle. It lives on the board's own thread,
// so no client can stall the window or the print cycle.

#include "boardfiles.h"

#include <QAbstractHttpServer>
#include <QElapsedTimer>
#include <QHash>
#include <QTcpServer>
#include <QTimer>

class ConnectionGate : public QTcpServer
{
    Q_OBJECT

public:
    struct Limits
    {
        int maxConnections = 2000;
        qint64 maxRequestBytes = 16 * 1024; // received since the last answer
        qint64 maxUnsentBytes = 8 * 1024 * 1024;
        qint64 requestMs = 10'000; // to send a whole request, or take an answer
        qint64 idleMs = 60'000;
    };

    explicit ConnectionGate(Limits limits, QObject *parent = nullptr);

protected:
    void incomingConnection(qintptr socketDescriptor) override;

private:
    struct Connection
    {
        QElapsedTimer lastActivity;
        QElapsedTimer busySince; // invalid while no request is waiting or answer unsent
        qint64 requestBytes = 0;
    };

    void received(QTcpSocket *socket);
    void sent(QTcpSocket *socket);
    void sweep();

    Limits m_limits;
    QHash<QTcpSocket *, Connection> m_connections;
    QTimer m_sweep;
};

class BoardServer : public QAbstractHttpServer
{
public:
    explicit BoardServer(QObject *parent = nullptr);

    // Listens on every address at `port` (0: any free port); the port taken,
    // or 0 with `error` set.
    quint16 start(quint16 port, const ConnectionGate::Limits &limits, QString *error);
    void setFiles(const BoardFiles &files) { m_files = files; }

protected:
    bool handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) override;
    void missingHandler(const QHttpServerRequest &request, QTcpSocket *socket) override;

private:
    BoardFiles m_files;
};
