/*
 * Tests the folder output. After Board::setFolder and publish, once published fires, the folder
 * holds report.html, results.json, index.html and board.html, the first and last two matching what
 * BoardFiles serves for /report.html, / and /board. A second test puts a symbolic link named
 * results.json in the folder that points elsewhere, and expects folderFailed and the link's target
 * left unchanged.
 */
#include "board.h"
#include "testsupport.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace {

constexpr int WaitMs = 5000;

// The report body holds the title, so each run's report can be told apart from the one before.
ResultsSnapshot snapshot(const QString &title)
{
    return {title,
            QString(),
            {},
            QByteArray("<html>report of ") + title.toLatin1() + "</html>",
            QDateTime::currentDateTime()};
}

} // namespace

class TestBoardFolder : public QObject
{
    Q_OBJECT

private slots:
    void everyRunReplacesEveryFile();
    void linkInTheFolderIsRefused();
};

void TestBoardFolder::everyRunReplacesEveryFile()
{
    QTemporaryDir folder;
    Board board;
    QSignalSpy published(&board, &Board::published);
    QSignalSpy failed(&board, &Board::folderFailed);
    board.setFolder(folder.path());

    // Two runs, so the second must overwrite every file the first wrote.
    for (const QString &title : {QStringLiteral("First run"), QStringLiteral("Second run")}) {
        board.publish(snapshot(title));
        QVERIFY(published.wait(WaitMs));
        const BoardFiles served(snapshot(title), 0);
        QCOMPARE(readFile(folder.filePath(QStringLiteral("report.html"))),
                 served.find(QStringLiteral("/report.html"))->body);
        // results.json is only searched for the title, since each snapshot() call takes its own
        // current time and the two JSON texts may differ in it.
        QVERIFY(readFile(folder.filePath(QStringLiteral("results.json"))).contains(title.toUtf8()));
        QCOMPARE(readFile(folder.filePath(QStringLiteral("index.html"))),
                 served.find(QStringLiteral("/"))->body);
        QCOMPARE(readFile(folder.filePath(QStringLiteral("board.html"))),
                 served.find(QStringLiteral("/board"))->body);
    }
    QCOMPARE(failed.size(), 0);
    // Nothing but the four files: no temporary file is left beside them.
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden).size(), 4);
}

void TestBoardFolder::linkInTheFolderIsRefused()
{
    QTemporaryDir folder;
    QTemporaryDir elsewhere;
    const QString victim = elsewhere.filePath(QStringLiteral("victim"));
    QVERIFY(writeFile(victim, "untouched"));
    // The link is named like one of the board's files and points outside the folder.
    QVERIFY(QFile::link(victim, folder.filePath(QStringLiteral("results.json"))));

    Board board;
    QSignalSpy failed(&board, &Board::folderFailed);
    board.setFolder(folder.path());
    board.publish(snapshot(QStringLiteral("Run")));
    QVERIFY(failed.wait(WaitMs));
    // The failure reason must start with the name of the refused file.
    QVERIFY(failed.first().first().toString().startsWith(QLatin1String("results.json")));
    QCOMPARE(readFile(victim), QByteArray("untouched"));
}

QTEST_GUILESS_MAIN(TestBoardFolder)
#include "tst_boardfolder.moc"
