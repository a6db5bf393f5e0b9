// The window's part for the results on screens: off until chosen; once on,
// every report run reaches the screens, printed or not, and the addresses to
// open are shown; the folder choice writes the board after every run; the
// choices are kept in the settings.

#include "boardpanel.h"
#include "mainwindow.h"
#include "windowsettings.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <optional>

#include "testsupport.h"

namespace {

constexpr int WaitMs = 20000;

template<typename Widget> Widget *childOf(const MainWindow &window, const char *name)
{
    return window.findChild<Widget *>(QLatin1String(name));
}

quint16 freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// The results the board serves now, whole; empty when it does not answer.
QByteArray servedResults(quint16 port)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!socket.waitForConnected(1000))
        return {};
    socket.write("GET /results.json HTTP/1.1\r\nHost: localhost\r\nConnection: close\r\n\r\n");
    QByteArray reply;
    while (socket.waitForReadyRead(1000))
        reply += socket.readAll();
    const qsizetype bodyStart = reply.indexOf("\r\n\r\n");
    return bodyStart < 0 ? QByteArray() : reply.mid(bodyStart + 4);
}

} // namespace

class TestBoardPanel : public QObject
{
    Q_OBJECT

public:
    static void initMain() { QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts); }

private slots:
    void init();
    void cleanup();

    void offUntilChosen();
    void everyRunReachesTheScreens();
    void folderGetsEveryRun();

private:
    std::optional<ScratchHome> m_scratch;
    std::optional<WarningLog> m_log;
};

void TestBoardPanel::init()
{
    m_scratch.emplace();
    QVERIFY(m_scratch->writeEvent(40, 3, 0.5, QStringLiteral("Board <Cup> & Co")));
    WindowSettings::clear(1);
    m_log.emplace();
}

void TestBoardPanel::cleanup()
{
    m_log.reset();
    m_scratch.reset();
}

void TestBoardPanel::offUntilChosen()
{
    MainWindow window;
    QVERIFY(!childOf<QCheckBox>(window, "checkBoxBoard")->isChecked());
    QCOMPARE(childOf<QSpinBox>(window, "spinBoxBoardPort")->value(), 8088);
    QVERIFY(!childOf<QCheckBox>(window, "checkBoxBoardFolder")->isChecked());
    QVERIFY(childOf<QLabel>(window, "labelBoardAddresses")->isHidden());
}

void TestBoardPanel::everyRunReachesTheScreens()
{
    const quint16 port = freePort();
    QVERIFY(port != 0);
    {
        MainWindow window;
        childOf<QSpinBox>(window, "spinBoxBoardPort")->setValue(port);
        childOf<QCheckBox>(window, "checkBoxBoard")->setChecked(true);
        const QLabel *addresses = childOf<QLabel>(window, "labelBoardAddresses");
        const QString portText = QStringLiteral(":%1/").arg(port);
        QVERIFY(waitUntil([&] { return addresses->text().contains(portText); }, WaitMs));
        const QStringList reachable = boardAddresses(port);
        for (const QString &address : reachable)
            QVERIFY2(addresses->text().contains(address), qPrintable(address));
        QCOMPARE(childOf<QLabel>(window, "labelBoardQrCode")->pixmap().isNull(),
                 reachable.isEmpty());

        // No printer here: the run still reaches the screens.
        invokeSlot(&window, "printPage");
        QVERIFY(
            waitUntil([&] { return servedResults(port).contains("Board <Cup> & Co"); }, WaitMs));
    }
    const WindowSettings kept = WindowSettings::load();
    QVERIFY(kept.boardEnabled);
    QCOMPARE(kept.boardPort, int(port));

    // The next start serves again at once, before any run.
    MainWindow again;
    QVERIFY(waitUntil([&] { return !servedResults(port).isEmpty(); }, WaitMs));
}

void TestBoardPanel::folderGetsEveryRun()
{
    const QString folder = m_scratch->filePath(QStringLiteral("web"));
    QVERIFY(QDir().mkpath(folder));
    {
        MainWindow window;
        childOf<QCheckBox>(window, "checkBoxBoardFolder")->setChecked(true);
        auto *path = childOf<QLineEdit>(window, "lineEditBoardFolder");
        path->setText(folder);
        QMetaObject::invokeMethod(path, "editingFinished");
        invokeSlot(&window, "printPage");
        const QString results = folder + QLatin1String("/results.json");
        QVERIFY(waitUntil([&] { return readFile(results).contains("Board <Cup> & Co"); }, WaitMs));
        // The board's thread writes the files one after another.
        const QString report = folder + QLatin1String("/report.html");
        QVERIFY(waitUntil([&] { return readFile(report) == readFile(m_scratch->reportFile()); },
                          WaitMs));
    }
    QCOMPARE(WindowSettings::load().boardFolder, folder);
}

QTEST_MAIN(TestBoardPanel)
#include "tst_boardpanel.moc"
