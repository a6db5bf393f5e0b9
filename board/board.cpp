/*
 * Board is a front for a BoardWorker that lives on a thread named "board". Each Board call queues
 * a lambda onto that thread, and each worker signal is forwarded to Board's signal of the same
 * name. The worker keeps the latest snapshot and the files built from it. It hands those files to
 * the server and writes them to the export folder whenever the snapshot, the interval or the
 * folder changes. Destruction blocks until the server has stopped on its own thread, then ends the
 * thread, which deletes the worker.
 */
#include "board.h"

#include "boardfolder.h"

#include <memory>

// Lives on the board's thread: the files, the server and the folder export.
class BoardWorker : public QObject
{
    Q_OBJECT

public:
    void startServing(quint16 port, const ConnectionGate::Limits &limits)
    {
        // The old server is released before the new one starts, so the same port can be bound
        // again. After a failure, no server remains.
        m_server.reset();
        auto server = std::make_unique<BoardServer>();
        QString error;
        const quint16 taken = server->start(port, limits, &error);
        if (taken == 0) {
            emit servingFailed(error);
            return;
        }
        // A new server gets the files already published, so it does not wait for the next publish
        // to have something to serve.
        server->setFiles(m_files);
        m_server = std::move(server);
        emit listening(taken);
    }

    void stopServing() { m_server.reset(); }

    void setFolder(const QString &folder)
    {
        m_folder = folder;
        writeFolder();
    }

    void setInterval(int seconds)
    {
        m_intervalSeconds = seconds;
        // An invalid readAt means nothing has been published yet. Otherwise the files are rebuilt
        // with the new interval.
        if (m_latest.readAt.isValid())
            publish(m_latest);
    }

    void publish(const ResultsSnapshot &snapshot)
    {
        m_latest = snapshot;
        m_files = BoardFiles(snapshot, m_intervalSeconds);
        if (m_server)
            m_server->setFiles(m_files);
        writeFolder();
        emit published();
    }

signals:
    void listening(quint16 port);
    void servingFailed(const QString &reason);
    void folderFailed(const QString &reason);
    void published();

private:
    void writeFolder()
    {
        // Before the first run there is nothing worth writing over what a
        // previous session left.
        if (m_folder.isEmpty() || !m_latest.readAt.isValid())
            return;
        QString error;
        if (!writeBoardFolder(m_folder, m_files, &error))
            emit folderFailed(error);
    }

    std::unique_ptr<BoardServer> m_server;
    BoardFiles m_files;
    ResultsSnapshot m_latest;
    QString m_folder;
    int m_intervalSeconds = 0;
};

Board::Board(QObject *parent) : QObject(parent), m_worker(new BoardWorker)
{
    m_thread.setObjectName(QStringLiteral("board"));
    m_worker->moveToThread(&m_thread);
    // The worker has no parent, so it can be moved to the thread. It is deleted on that thread
    // once its loop has finished.
    connect(&m_thread, &QThread::finished, m_worker, &QObject::deleteLater);
    connect(m_worker, &BoardWorker::listening, this, &Board::listening);
    connect(m_worker, &BoardWorker::servingFailed, this, &Board::servingFailed);
    connect(m_worker, &BoardWorker::folderFailed, this, &Board::folderFailed);
    connect(m_worker, &BoardWorker::published, this, &Board::published);
    m_thread.start();
}

Board::~Board()
{
    // The server and its sockets end on their own thread, with its loop.
    QMetaObject::invokeMethod(
        m_worker, [worker = m_worker] { worker->stopServing(); }, Qt::BlockingQueuedConnection);
    m_thread.quit();
    m_thread.wait();
}

void Board::startServing(quint16 port, const ConnectionGate::Limits &limits)
{
    // The call returns at once; the outcome arrives later as listening or servingFailed.
    QMetaObject::invokeMethod(
        m_worker, [worker = m_worker, port, limits] { worker->startServing(port, limits); },
        Qt::QueuedConnection);
}

void Board::stopServing()
{
    QMetaObject::invokeMethod(
        m_worker, [worker = m_worker] { worker->stopServing(); }, Qt::QueuedConnection);
}

void Board::setFolder(const QString &folder)
{
    QMetaObject::invokeMethod(
        m_worker, [worker = m_worker, folder] { worker->setFolder(folder); }, Qt::QueuedConnection);
}

void Board::setInterval(int seconds)
{
    QMetaObject::invokeMethod(
        m_worker, [worker = m_worker, seconds] { worker->setInterval(seconds); },
        Qt::QueuedConnection);
}

void Board::publish(const ResultsSnapshot &snapshot)
{
    // The lambda holds its own copy of the snapshot, so the caller's object may go away before the
    // worker runs.
    QMetaObject::invokeMethod(
        m_worker, [worker = m_worker, snapshot] { worker->publish(snapshot); },
        Qt::QueuedConnection);
}

#include "board.moc"
