// The off-screen view renders our report file and nothing else: no script,
// no other file, nothing from the network, nothing kept on disk.

#include "reportview.h"

#include <QDir>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include "testsupport.h"

// Loads a report that tries to pull in a script, a sibling stylesheet, a frame and two remote
// resources, then checks the printed text and the home folder for any sign that one of them was
// used.
class TestReportView : public QObject
{
    Q_OBJECT

public:
    // QTEST_MAIN calls initMain before it creates the application object, and Qt WebEngine needs
    // shared OpenGL contexts set by then.
    static void initMain() { QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts); }

private slots:
    void rendersOnlyTheReportFile();
};

void TestReportView::rendersOnlyTheReportFile()
{
    ScratchHome scratch;
    // The page links a stylesheet and an image at this local address, so any fetch by the view
    // would leave a connection waiting here.
    QTcpServer remote;
    QVERIFY(remote.listen(QHostAddress::LocalHost));
    const QByteArray remoteUrl = "http://127.0.0.1:" + QByteArray::number(remote.serverPort());

    const QDir folder(scratch.temp());
    // If the local stylesheet were applied, the heading would gain these words in the PDF; the
    // frame's words would show the same way.
    QVERIFY(writeFile(folder.filePath(QStringLiteral("extra.css")),
                      "h1::after { content: \" STYLE LOADED\"; }"));
    QVERIFY(writeFile(folder.filePath(QStringLiteral("frame.html")), "<p>FRAME LOADED</p>"));
    QVERIFY(writeFile(folder.filePath(QStringLiteral("VeskPrinter.html")),
                      "<html><head><title>Results</title>"
                      "<link rel=\"stylesheet\" href=\"extra.css\">"
                      "<link rel=\"stylesheet\" href=\"" +
                          remoteUrl +
                          "/remote.css\"></head><body>"
                          "<h1>Provisional results</h1><p>S&#233;bastien M&#252;ller</p>"
                          "<script>document.write('<p>SCRIPT RAN</p>');</script>"
                          "<iframe src=\"frame.html\"></iframe>"
                          "<img src=\"" +
                          remoteUrl +
                          "/logo.png\">"
                          "</body></html>"));
    const QUrl reportUrl = QUrl::fromLocalFile(folder.filePath(QStringLiteral("VeskPrinter.html")));

    // The view is given this profile, so its cache and cookies stay in memory, which the
    // home-folder check at the end depends on.
    auto *profile = createReportProfile(this);
    QVERIFY(profile->isOffTheRecord());
    std::unique_ptr<QWebEngineView> view(createReportView(profile, reportUrl));
    // The spy exists before setUrl so the signal cannot be missed; its first argument is whether
    // the load succeeded.
    QSignalSpy loaded(view.get(), &QWebEngineView::loadFinished);
    view->setUrl(reportUrl);
    QVERIFY(loaded.wait(60000));
    QCOMPARE(loaded.first().first().toBool(), true);

    QString html;
    // toHtml answers through a callback later, so the test polls until the string is filled.
    view->page()->toHtml([&html](const QString &result) { html = result; });
    QTRY_VERIFY_WITH_TIMEOUT(!html.isEmpty(), 60000);
    QVERIFY(html.contains(QStringLiteral("Provisional results")));

    QByteArray pdf;
    view->page()->printToPdf([&pdf](const QByteArray &result) { pdf = result; });
    QTRY_VERIFY_WITH_TIMEOUT(!pdf.isEmpty(), 60000);
    const QString pdfPath = folder.filePath(QStringLiteral("page.pdf"));
    // pdfText reads a file, so the PDF bytes are written to disk first.
    QVERIFY(writeFile(pdfPath, pdf));
    const QString text = pdfText(pdfPath);

    QVERIFY2(text.contains(QStringLiteral("Provisional results")), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("Sébastien Müller")), qPrintable(text));
    QVERIFY2(!text.contains(QStringLiteral("SCRIPT RAN")), qPrintable(text));
    QVERIFY2(!text.contains(QStringLiteral("STYLE LOADED")), qPrintable(text));
    QVERIFY2(!text.contains(QStringLiteral("FRAME LOADED")), qPrintable(text));
    QVERIFY(!remote.hasPendingConnections());
    QVERIFY(!remote.waitForNewConnection(0));

    // The view, and with it the page using the profile, is destroyed before the profile.
    view.reset();
    delete profile;
    // Nothing of the browser's state went to disk under the home folder.
    const QStringList kept =
        QDir(scratch.home()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    QVERIFY2(kept.isEmpty(), qPrintable(kept.join(QLatin1Char(' '))));
}

QTEST_MAIN(TestReportView)
#include "tst_reportview.moc"
