/*
 * Drives Board's HTTP server over raw TCP sockets on localhost. init gives each test a fresh
 * Board, start serves on port 0 and returns the port from the listening signal, and publish waits
 * for published before any request is sent. request writes a bare HTTP/1.1 head, and readReply
 * parses one answer into a Reply. The tests check the status and headers for each method and path,
 * HEAD, conditional 304 answers, gzip, keep-alive, and the ConnectionGate limits on size, time and
 * number of connections.
 */
#include "board.h"

#include <QSignalSpy>
#include <QTcpSocket>
#include <QtTest>

namespace {

constexpr int WaitMs = 5000;

// One answer as it came over the wire.
struct Reply
{
    // Stays 0 when no complete header block arrived before the wait ran out.
    int status = 0;
    QHash<QByteArray, QByteArray> headers; // names in lower case
    QByteArray body;
    bool closed = false; // the server closed the connection instead of answering
};

// Reads one answer from `socket`; a HEAD answer has no body, whatever its
// Content-Length says.
Reply readReply(QTcpSocket &socket, bool head = false)
{
    Reply reply;
    QByteArray data;
    // Waits up to WaitMs only when nothing is buffered. It returns false on a timeout or a close,
    // and marks closed only if the socket is no longer connected.
    auto moreData = [&] {
        if (socket.bytesAvailable() == 0 && !socket.waitForReadyRead(WaitMs)) {
            reply.closed = socket.state() != QAbstractSocket::ConnectedState;
            return false;
        }
        data += socket.readAll();
        return true;
    };
    qsizetype headerEnd;
    while ((headerEnd = data.indexOf("\r\n\r\n")) < 0) {
        if (!moreData())
            return reply;
    }
    // Split on LF only; trimmed() below removes the CR left at the end of each line.
    const QList<QByteArray> lines = data.left(headerEnd).split('\n');
    // The second word of the status line, for example "HTTP/1.1 304 Not Modified" gives 304; a
    // missing word gives 0.
    reply.status = lines.first().split(' ').value(1).toInt();
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines.at(i).indexOf(':');
        reply.headers.insert(lines.at(i).left(colon).trimmed().toLower(),
                             lines.at(i).mid(colon + 1).trimmed());
    }
    data = data.mid(headerEnd + 4);
    // With no Content-Length the length is 0 and the body is empty.
    const qsizetype length = head ? 0 : reply.headers.value("content-length").toLongLong();
    while (data.size() < length) {
        if (!moreData())
            break;
    }
    // Bytes past the length are dropped, so each request must be read before the next one is
    // written.
    reply.body = data.left(length);
    return reply;
}

bool connectTo(QTcpSocket &socket, quint16 port)
{
    socket.connectToHost(QHostAddress::LocalHost, port);
    return socket.waitForConnected(WaitMs);
}

QByteArray request(const QByteArray &method, const QByteArray &path,
                   const QByteArray &extraHeaders = QByteArray())
{
    // Each header in extraHeaders must end with CRLF; the last CRLF ends the head. No body is
    // sent, whatever the method.
    return method + ' ' + path + " HTTP/1.1\r\nHost: localhost\r\n" + extraHeaders + "\r\n";
}

// One M21E section with a single finisher; readAt defaults to now, so two calls differ in their
// read time.
ResultsSnapshot snapshot(const QString &runnerName, const QByteArray &reportFile,
                         const QDateTime &readAt = QDateTime::currentDateTime())
{
    ResultSection section;
    section.key = QStringLiteral("M21E");
    section.columns = {
        {QString(), false}, {QStringLiteral("Name"), false}, {QStringLiteral("Time"), true}};
    section.rows = {{QStringLiteral("1"), runnerName, QStringLiteral("41:07")}};
    section.statuses = {RunnerStatus::Finished};
    return {QStringLiteral("Spring Cup"), QStringLiteral("Day 1"), {section}, reportFile, readAt};
}

// The order matches the expected statuses in answers: 200, 404, 405.
enum class Answer
{
    Page,
    NotFound,
    NotAllowed,
};

} // namespace

class TestBoardServer : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void answers_data();
    void answers();
    void headHasTheHeadersOfGet();
    void unchangedResultsCostA304();
    void compressedForClientsThatTakeIt();
    void keepAliveServesManyRequests();
    void oversizedRequestIsCutOff();
    void slowRequestIsCutOff();
    void connectionsAreBounded();

private:
    quint16 start(const ConnectionGate::Limits &limits = {});
    void publish(const ResultsSnapshot &results);

    // Reset in cleanup, so each test's server and its connections are gone before the next test
    // starts.
    std::unique_ptr<Board> m_board;
};

void TestBoardServer::init()
{
    m_board = std::make_unique<Board>();
}

void TestBoardServer::cleanup()
{
    m_board.reset();
}

quint16 TestBoardServer::start(const ConnectionGate::Limits &limits)
{
    QSignalSpy listening(m_board.get(), &Board::listening);
    m_board->startServing(0, limits);
    if (!listening.wait(WaitMs))
        return 0;
    // Returns 0 if listening did not fire within WaitMs; callers check for that.
    return listening.first().first().value<quint16>();
}

void TestBoardServer::publish(const ResultsSnapshot &results)
{
    QSignalSpy published(m_board.get(), &Board::published);
    m_board->publish(results);
    // A failed QVERIFY here returns only from this helper, and the calling test carries on.
    QVERIFY(published.wait(WaitMs));
}

void TestBoardServer::answers_data()
{
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<Answer>("answer");
    QTest::addColumn<QByteArray>("contentType");

    const QByteArray html = "text/html; charset=utf-8";
    QTest::newRow("phone page") << QByteArray("GET") << QByteArray("/") << Answer::Page << html;
    QTest::newRow("board with choices")
        << QByteArray("GET") << QByteArray("/board?classes=M21E,W21&panels=2") << Answer::Page
        << html;
    QTest::newRow("results") << QByteArray("GET") << QByteArray("/results.json") << Answer::Page
                             << QByteArray("application/json");
    QTest::newRow("report file") << QByteArray("GET") << QByteArray("/report.html") << Answer::Page
                                 << html;
    // Another name for a page, a trailing slash, a system path, dot-dot, percent-encoded dot-dot,
    // a doubled slash and a path past a file must all give 404 as plain text.
    for (const char *path : {"/index.html", "/board/", "/etc/passwd", "/../report.html",
                             "/%2e%2e/%2e%2e/etc/passwd", "//report.html", "/results.json/x"})
        QTest::newRow(path) << QByteArray("GET") << QByteArray(path) << Answer::NotFound
                            << QByteArray("text/plain; charset=utf-8");
    // Every method other than GET and HEAD gets 405 on an existing path.
    for (const char *method : {"POST", "PUT", "DELETE", "OPTIONS", "PATCH"})
        QTest::newRow(method) << QByteArray(method) << QByteArray("/results.json")
                              << Answer::NotAllowed << QByteArray("text/plain; charset=utf-8");
}

void TestBoardServer::answers()
{
    QFETCH(QByteArray, method);
    QFETCH(QByteArray, path);
    QFETCH(Answer, answer);
    QFETCH(QByteArray, contentType);

    const quint16 port = start();
    QVERIFY(port != 0);
    const QByteArray report = "<html><body>report as written</body></html>\n";
    // The runner's angle brackets must reach the JSON as literal text.
    publish(snapshot(QStringLiteral("Kari <Nord>"), report));

    QTcpSocket socket;
    QVERIFY(connectTo(socket, port));
    socket.write(request(method, path));
    const Reply reply = readReply(socket);

    const int expected[] = {200, 404, 405};
    QCOMPARE(reply.status, expected[int(answer)]);
    QCOMPARE(reply.headers.value("content-type"), contentType);
    QCOMPARE(reply.headers.value("x-content-type-options"), QByteArray("nosniff"));
    if (answer == Answer::NotAllowed)
        QCOMPARE(reply.headers.value("allow"), QByteArray("GET, HEAD"));
    // Only pages are checked for the security policy and the entity tag.
    if (answer != Answer::Page)
        return;
    QVERIFY(reply.headers.value("content-security-policy").startsWith("default-src 'none'"));
    QVERIFY(!reply.headers.value("etag").isEmpty());
    if (path == "/report.html")
        QCOMPARE(reply.body, report);
    if (path == "/results.json")
        QVERIFY(reply.body.contains("\"Kari <Nord>\""));
}

void TestBoardServer::headHasTheHeadersOfGet()
{
    const quint16 port = start();
    QVERIFY(port != 0);
    publish(snapshot(QStringLiteral("Kari"), "<html></html>"));

    QTcpSocket socket;
    QVERIFY(connectTo(socket, port));
    socket.write(request("HEAD", "/results.json"));
    // true, because a HEAD answer is read without a body.
    const Reply head = readReply(socket, true);
    // The same connection goes on with a GET: had HEAD sent a body, its
    // bytes would stand where this answer's status line should be.
    socket.write(request("GET", "/results.json"));
    const Reply get = readReply(socket);

    QCOMPARE(head.status, 200);
    QCOMPARE(get.status, 200);
    QVERIFY(head.body.isEmpty());
    // HEAD announces the length that GET's body actually has.
    QCOMPARE(head.headers.value("content-length").toLongLong(), get.body.size());
    QCOMPARE(head.headers.value("etag"), get.headers.value("etag"));
}

void TestBoardServer::unchangedResultsCostA304()
{
    const quint16 port = start();
    QVERIFY(port != 0);
    // Read at 15:07:09 with an offset of 7200 seconds, which Last-Modified must give as 13:07:09
    // GMT.
    publish(snapshot(QStringLiteral("Kari"), "<html></html>",
                     QDateTime(QDate(2024, 5, 4), QTime(15, 7, 9), Qt::OffsetFromUTC, 7200)));

    QTcpSocket socket;
    QVERIFY(connectTo(socket, port));
    socket.write(request("GET", "/results.json"));
    const Reply first = readReply(socket);
    const QByteArray tag = first.headers.value("etag");
    QVERIFY(!tag.isEmpty());

    socket.write(request("GET", "/results.json", "If-None-Match: " + tag + "\r\n"));
    const Reply unchanged = readReply(socket);
    QCOMPARE(unchanged.status, 304);
    QVERIFY(unchanged.body.isEmpty());
    QCOMPARE(unchanged.headers.value("etag"), tag);
    // The run's time, for anything that asks how old the results are.
    QCOMPARE(first.headers.value("last-modified"), QByteArray("Sat, 04 May 2024 13:07:09 GMT"));

    // A new runner and a new read time make the old tag stale, so the same conditional request now
    // gets 200.
    publish(snapshot(QStringLiteral("Ola Newcomer"), "<html></html>"));
    socket.write(request("GET", "/results.json", "If-None-Match: " + tag + "\r\n"));
    const Reply changed = readReply(socket);
    QCOMPARE(changed.status, 200);
    QVERIFY(changed.body.contains("Ola Newcomer"));
    QVERIFY(changed.headers.value("etag") != tag);
}

void TestBoardServer::compressedForClientsThatTakeIt()
{
    const quint16 port = start();
    QVERIFY(port != 0);
    publish(snapshot(QStringLiteral("Kari"), "<html></html>"));

    QTcpSocket socket;
    QVERIFY(connectTo(socket, port));
    // gzip is offered among other encodings and is the one expected back.
    socket.write(request("GET", "/results.json", "Accept-Encoding: gzip, deflate, br\r\n"));
    const Reply compressed = readReply(socket);
    socket.write(request("GET", "/results.json", "Accept-Encoding: identity\r\n"));
    const Reply plain = readReply(socket);
    socket.write(request(
        "GET", "/results.json",
        "Accept-Encoding: gzip\r\nIf-None-Match: " + compressed.headers.value("etag") + "\r\n"));
    const Reply unchanged = readReply(socket);

    QCOMPARE(compressed.headers.value("content-encoding"), QByteArray("gzip"));
    // 1f 8b are the first two bytes of any gzip stream.
    QVERIFY(compressed.body.startsWith("\x1f\x8b"));
    QVERIFY(!plain.headers.contains("content-encoding"));
    QVERIFY(plain.body.startsWith("{"));
    // Two bodies, two tags: a cache never takes one for the other.
    QVERIFY(compressed.headers.value("etag") != plain.headers.value("etag"));
    QCOMPARE(unchanged.status, 304);
}

void TestBoardServer::keepAliveServesManyRequests()
{
    const quint16 port = start();
    QVERIFY(port != 0);
    QTcpSocket socket;
    QVERIFY(connectTo(socket, port));
    // Well past the bytes one request may take: the bound is per request.
    for (int i = 0; i < 200; ++i) {
        socket.write(
            request("GET", "/results.json", QByteArray(200, 'x').prepend("X-Pad: ") + "\r\n"));
        QCOMPARE(readReply(socket).status, 200);
    }
}

void TestBoardServer::oversizedRequestIsCutOff()
{
    ConnectionGate::Limits limits;
    // The 64 KiB padding is far past the 4096-byte limit, so no answer is expected, only a closed
    // connection.
    limits.maxRequestBytes = 4096;
    const quint16 port = start(limits);
    QVERIFY(port != 0);
    QTcpSocket socket;
    QVERIFY(connectTo(socket, port));
    socket.write(request("GET", "/", "X-Pad: " + QByteArray(64 * 1024, 'x') + "\r\n"));
    const Reply reply = readReply(socket);
    QCOMPARE(reply.status, 0);
    QVERIFY(reply.closed);
}

void TestBoardServer::slowRequestIsCutOff()
{
    ConnectionGate::Limits limits;
    limits.requestMs = 500;
    const quint16 port = start(limits);
    QVERIFY(port != 0);
    QTcpSocket socket;
    QVERIFY(connectTo(socket, port));
    // The request line is never completed, so only the 500 ms limit can end the connection.
    socket.write("GET / HTTP/1.1\r\nHost: loc");
    QVERIFY(socket.waitForBytesWritten(WaitMs));
    QVERIFY(socket.waitForDisconnected(WaitMs));
}

void TestBoardServer::connectionsAreBounded()
{
    ConnectionGate::Limits limits;
    limits.maxConnections = 2;
    const quint16 port = start(limits);
    QVERIFY(port != 0);
    // Each held socket gets a full answer first, so the server has certainly taken both before the
    // third connects.
    QTcpSocket held[2];
    for (QTcpSocket &socket : held) {
        QVERIFY(connectTo(socket, port));
        socket.write(request("GET", "/"));
        QCOMPARE(readReply(socket).status, 200);
    }
    QTcpSocket extra;
    // The TCP connect itself succeeds; the limit shows as no answer and a closed socket.
    QVERIFY(connectTo(extra, port));
    extra.write(request("GET", "/"));
    const Reply refused = readReply(extra);
    QCOMPARE(refused.status, 0);
    QVERIFY(refused.closed);

    // A place freed is a place taken again, once the server has seen it go.
    held[0].disconnectFromHost();
    bool served = false;
    // Up to 50 tries, 100 ms apart, because the server notices the closed socket only some time
    // later.
    for (int attempt = 0; attempt < 50 && !served; ++attempt) {
        QTcpSocket next;
        QVERIFY(connectTo(next, port));
        next.write(request("GET", "/"));
        served = readReply(next).status == 200;
        if (!served)
            QTest::qWait(100);
    }
    QVERIFY(served);
}

QTEST_GUILESS_MAIN(TestBoardServer)
#include "tst_boardserver.moc"
