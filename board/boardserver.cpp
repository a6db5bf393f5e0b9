/*
 * The connection gate accepts each socket, tracks it in m_connections, aborts those over the byte
 * limits on arrival and, once a second, those too slow or idle, then hands the rest to the HTTP
 * library. BoardServer binds the gate in start and answers every request from its current
 * BoardFiles, choosing the plain or gzip body per client and answering 304 when the client's tag
 * matches. setFiles replaces the whole set at once, so each answer comes from one consistent run.
 */
#include "boardserver.h"

#include <QDateTime>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QLocale>
#include <QTcpSocket>

#include <sys/resource.h>

#include <algorithm>

namespace {

// Limits are checked once a second, so a connection may outlast its time limit by up to a second.
constexpr int SweepMs = 1000;

namespace Reply {
inline constexpr char NotFound[] = "Not found\n";
inline constexpr char MethodNotAllowed[] = "Only GET and HEAD\n";
} // namespace Reply

using Status = QHttpServerResponder::StatusCode;

QByteArray httpDate(const QDateTime &time)
{
    // The C locale keeps day and month names in English whatever the system locale, as HTTP dates
    // require.
    return QLocale::c()
               .toString(time.toUTC(), QStringLiteral("ddd, dd MMM yyyy hh:mm:ss"))
               .toLatin1() +
           " GMT";
}

// If-None-Match holds one tag, a list of them, or "*".
bool matchesEntityTag(const QByteArray &ifNoneMatch, const QByteArray &entityTag)
{
    // Each listed tag is trimmed and a weak W/ prefix dropped, so weak tags compare equal too; "*"
    // matches any file. A missing header yields one empty entry, which never equals a quoted tag.
    for (QByteArray tag : ifNoneMatch.split(',')) {
        tag = tag.trimmed();
        if (tag.startsWith("W/"))
            tag = tag.mid(2);
        if (tag == entityTag || tag == "*")
            return true;
    }
    return false;
}

bool acceptsGzip(const QByteArray &acceptEncoding)
{
    // Only the first gzip coding decides; it is refused only when its first parameter is exactly
    // q=0, so "gzip;q=0.5" is accepted and "gzip;q=0" is not.
    for (const QByteArray &part : acceptEncoding.split(',')) {
        const QList<QByteArray> coding = part.split(';');
        if (coding.first().trimmed().toLower() == "gzip")
            return coding.size() < 2 || coding.at(1).trimmed() != "q=0";
    }
    return false;
}

void writeCommonHeaders(QHttpServerResponder &responder)
{
    responder.writeHeader("Date", httpDate(QDateTime::currentDateTimeUtc()));
    responder.writeHeader("X-Content-Type-Options", "nosniff");
    responder.writeHeader("Referrer-Policy", "no-referrer");
    // Every client asks again each time, and a 304 makes that cheap.
    responder.writeHeader("Cache-Control", "no-cache");
}

void writeText(QHttpServerResponder &responder, Status status, const QByteArray &text,
               bool withBody)
{
    responder.writeStatusLine(status);
    writeCommonHeaders(responder);
    if (status == Status::MethodNotAllowed)
        responder.writeHeader("Allow", "GET, HEAD");
    responder.writeHeader("Content-Type", "text/plain; charset=utf-8");
    responder.writeHeader("Content-Length", QByteArray::number(text.size()));
    // For HEAD the length of the text is still sent, with an empty body.
    responder.writeBody(withBody ? text : QByteArray());
}

// A desktop session often allows 1,024 open files, fewer than the
// connections the board is meant to hold; the hard limit usually allows more.
void allowOpenFiles(rlim_t wanted)
{
    rlimit limit{};
    // Nothing changes if the limits cannot be read or the current one already suffices; the soft
    // limit is raised no further than the hard limit, and the server starts whatever setrlimit
    // returns.
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= wanted)
        return;
    limit.rlim_cur = std::min(wanted, limit.rlim_max);
    setrlimit(RLIMIT_NOFILE, &limit);
}

// Files the program needs besides the board's connections.
constexpr int OtherOpenFiles = 256;

} // namespace

ConnectionGate::ConnectionGate(Limits limits, QObject *parent)
    : QTcpServer(parent), m_limits(limits)
{
    m_sweep.setInterval(SweepMs);
    connect(&m_sweep, &QTimer::timeout, this, &ConnectionGate::sweep);
    m_sweep.start();
}

void ConnectionGate::incomingConnection(qintptr socketDescriptor)
{
    auto *socket = new QTcpSocket(this);
    // Refused sockets are aborted at once and never reach the HTTP library.
    if (!socket->setSocketDescriptor(socketDescriptor) ||
        m_connections.size() >= m_limits.maxConnections) {
        socket->abort();
        socket->deleteLater();
        return;
    }
    // operator[] creates the entry with a zero byte count.
    Connection &connection = m_connections[socket];
    connection.lastActivity.start();
    // Connected before the HTTP library's own handlers, so a request over
    // its bounds is cut off before it is parsed.
    connect(socket, &QTcpSocket::readyRead, this, [this, socket] { received(socket); });
    connect(socket, &QTcpSocket::bytesWritten, this, [this, socket] { sent(socket); });
    // Removing on destruction is how m_connections shrinks once a socket is deleted.
    connect(socket, &QObject::destroyed, this, [this, socket] { m_connections.remove(socket); });
    addPendingConnection(socket);
}

void ConnectionGate::received(QTcpSocket *socket)
{
    Connection &connection = m_connections[socket];
    connection.lastActivity.start();
    if (!connection.busySince.isValid())
        connection.busySince.start();
    connection.requestBytes += socket->bytesAvailable();
    // A client that sends requests without taking its answers is caught by the unsent bytes rather
    // than the request bytes.
    if (connection.requestBytes > m_limits.maxRequestBytes ||
        socket->bytesToWrite() > m_limits.maxUnsentBytes) {
        // The HTTP library's reader comes after this one: it must not read
        // from a socket already closed.
        disconnect(socket, &QTcpSocket::readyRead, nullptr, nullptr);
        socket->abort();
    }
}

void ConnectionGate::sent(QTcpSocket *socket)
{
    Connection &connection = m_connections[socket];
    connection.lastActivity.start();
    // An answer is going out, so counting the next request starts over; busySince restarts on each
    // write progress while bytes remain, so requestMs bounds the time a slow reader may go without
    // taking any of its answer.
    connection.requestBytes = 0;
    if (socket->bytesToWrite() == 0)
        connection.busySince.invalidate();
    else
        connection.busySince.start();
}

void ConnectionGate::sweep()
{
    // Expired sockets are gathered first and aborted only after the walk over m_connections ends.
    QVector<QTcpSocket *> expired;
    for (auto it = m_connections.cbegin(); it != m_connections.cend(); ++it) {
        const Connection &connection = it.value();
        const bool tooSlow =
            connection.busySince.isValid() && connection.busySince.elapsed() > m_limits.requestMs;
        if (tooSlow || connection.lastActivity.elapsed() > m_limits.idleMs)
            expired.append(it.key());
    }
    for (QTcpSocket *socket : expired)
        socket->abort();
}

BoardServer::BoardServer(QObject *parent) : QAbstractHttpServer(parent) {}

quint16 BoardServer::start(quint16 port, const ConnectionGate::Limits &limits, QString *error)
{
    // With the default limits this asks for 2,256 open files.
    allowOpenFiles(rlim_t(limits.maxConnections + OtherOpenFiles));
    auto *gate = new ConnectionGate(limits, this);
    // Screens switched on together connect at once.
    gate->setListenBacklogSize(limits.maxConnections);
    if (!gate->listen(QHostAddress::Any, port)) {
        *error = gate->errorString();
        // On failure the gate is deleted and 0 returned; no gate is bound.
        delete gate;
        return 0;
    }
    // From here the HTTP library takes the gate's pending connections.
    bind(gate);
    return gate->serverPort();
}

bool BoardServer::handleRequest(const QHttpServerRequest &request, QTcpSocket *socket)
{
    QHttpServerResponder responder = makeResponder(request, socket);
    const QHttpServerRequest::Method method = request.method();
    const bool head = method == QHttpServerRequest::Method::Head;
    if (method != QHttpServerRequest::Method::Get && !head) {
        writeText(responder, Status::MethodNotAllowed, Reply::MethodNotAllowed, true);
        return true;
    }
    // Only the path is looked up, so a query string is ignored and "/?x=1" serves the phone page.
    const BoardFile *file = m_files.find(request.url().path());
    if (!file) {
        writeText(responder, Status::NotFound, Reply::NotFound, !head);
        return true;
    }

    const bool gzip = !file->gzipBody.isEmpty() && acceptsGzip(request.value("Accept-Encoding"));
    // The tag follows the body chosen, so a 304 is given only for the same encoding the client
    // already holds.
    const QByteArray &entityTag = gzip ? file->gzipEntityTag : file->entityTag;
    const QByteArray &body = gzip ? file->gzipBody : file->body;
    const bool unchanged = matchesEntityTag(request.value("If-None-Match"), entityTag);
    // A 304 still carries ETag, Vary and Last-Modified, but no type, length or body.
    responder.writeStatusLine(unchanged ? Status::NotModified : Status::Ok);
    writeCommonHeaders(responder);
    responder.writeHeader("ETag", entityTag);
    responder.writeHeader("Vary", "Accept-Encoding");
    if (file->modified.isValid())
        responder.writeHeader("Last-Modified", httpDate(file->modified));
    if (unchanged) {
        responder.writeBody(QByteArray());
        return true;
    }
    responder.writeHeader("Content-Type", file->contentType);
    responder.writeHeader("Content-Security-Policy", file->contentSecurityPolicy);
    if (gzip)
        responder.writeHeader("Content-Encoding", "gzip");
    responder.writeHeader("Content-Length", QByteArray::number(body.size()));
    // HEAD gets the full body's length but no body.
    responder.writeBody(head ? QByteArray() : body);
    return true;
}

void BoardServer::missingHandler(const QHttpServerRequest &request, QTcpSocket *socket)
{
    // handleRequest answers every request; this is only the library's fallback.
    QHttpServerResponder responder = makeResponder(request, socket);
    writeText(responder, Status::NotFound, Reply::NotFound, true);
}
