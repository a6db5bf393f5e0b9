// The board's memory on disk: what a completed print left is read back by
// the next start, per printer, format and competition; a file that is
// damaged or belongs to another board is set aside with a warning and
// nothing of it is trusted.

#include "boardstore.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "testsupport.h"

namespace {

using Clock = PrintedClasses::Clock;

const BoardKey Board{QStringLiteral("Board_A4"), false, QStringLiteral("/home/vesk/Spring Cup")};
const QVector<ResultSection> Page = [] {
    ResultSection section;
    section.key = QStringLiteral("M21");
    section.columns = {{QString(), false}, {QStringLiteral("Name"), false}};
    section.rows = {{QStringLiteral("1"), QStringLiteral("Ann")},
                    {QStringLiteral("2"), QStringLiteral("Bo")}};
    return QVector<ResultSection>{section};
}();

// The board memory of a program that printed `Page` on `Board` and saved it.
void printAndSave(const BoardStore &store)
{
    PrintedClasses memory;
    const PrintedClasses::Plan plan = memory.plan(Board.id(), Page, Clock::now(), {});
    memory.printing(Board.id(), plan, 1);
    memory.completed(Board.id(), 1);
    QVERIFY(store.save(memory, Board, Clock::now()));
}

// What a restarted program would print of `Page` on `key`.
int classesDueAfterRestart(BoardStore &store, const BoardKey &key)
{
    PrintedClasses memory;
    store.load(memory, key, Clock::now());
    return int(memory.plan(key.id(), Page, Clock::now(), {}).due.size());
}

} // namespace

class TestBoardStore : public QObject
{
    Q_OBJECT

public:
    // What becomes of the file between two starts.
    enum class Damage
    {
        CutShort,
        NotJson,
        AnotherProgramsFile,
        AnotherPrinter,
        AnotherCompetition,
        ClassesMangled,
    };
    Q_ENUM(Damage)

private slots:
    void boardReadBackAfterRestart();
    void eachBoardHasItsOwnFile();
    void badFileSetAside_data();
    void badFileSetAside();
};

void TestBoardStore::boardReadBackAfterRestart()
{
    QTemporaryDir folder;
    printAndSave(BoardStore(1, folder.path()));
    BoardStore restarted(1, folder.path());
    QCOMPARE(classesDueAfterRestart(restarted, Board), 0);
}

void TestBoardStore::eachBoardHasItsOwnFile()
{
    QTemporaryDir folder;
    printAndSave(BoardStore(1, folder.path()));
    BoardKey narrow = Board;
    narrow.narrow = true;
    BoardKey otherCompetition = Board;
    otherCompetition.competition = QStringLiteral("/home/vesk/Autumn Cup");
    for (const BoardKey &key : {narrow, otherCompetition}) {
        BoardStore restarted(1, folder.path());
        QCOMPARE(classesDueAfterRestart(restarted, key), 1);
    }
    // Another copy of the program keeps boards of its own.
    QVERIFY(BoardStore(1, folder.path()).filePath(Board) != BoardStore(2).filePath(Board));
}

void TestBoardStore::badFileSetAside_data()
{
    QTest::addColumn<Damage>("damage");
    QTest::newRow("cut short") << Damage::CutShort;
    QTest::newRow("not JSON") << Damage::NotJson;
    QTest::newRow("another program's file") << Damage::AnotherProgramsFile;
    QTest::newRow("another printer's board") << Damage::AnotherPrinter;
    QTest::newRow("another competition's board") << Damage::AnotherCompetition;
    QTest::newRow("classes mangled") << Damage::ClassesMangled;
}

void TestBoardStore::badFileSetAside()
{
    QFETCH(Damage, damage);
    QTemporaryDir folder;
    const BoardStore first(1, folder.path());
    printAndSave(first);
    const QString path = first.filePath(Board);
    QByteArray bytes = readFile(path);
    switch (damage) {
    case Damage::CutShort:
        bytes.chop(bytes.size() / 2);
        break;
    case Damage::NotJson:
        bytes = "\x89PNG\r\n";
        break;
    case Damage::AnotherProgramsFile:
        bytes = R"({"kind": "something else", "version": 1, "classes": {}})";
        break;
    case Damage::AnotherPrinter:
        bytes.replace("Board_A4", "Start_A4");
        break;
    case Damage::AnotherCompetition:
        bytes.replace("Spring Cup", "Autumn Cup");
        break;
    case Damage::ClassesMangled:
        bytes.replace("\"rows\":[", "\"rows\":7,\"x\":[");
        break;
    }
    QVERIFY(writeFile(path, bytes));

    WarningLog log;
    BoardStore restarted(1, folder.path());
    // Nothing of it trusted: the class is printed again.
    QCOMPARE(classesDueAfterRestart(restarted, Board), 1);
    QCOMPARE(log.lines().size(), 1);
    QVERIFY2(log.lines().first().contains(QLatin1String("was not used")),
             qPrintable(log.lines().first()));
    // Set aside, not deleted: it is there to look at.
    QVERIFY(!QFile::exists(path));
    const QStringList aside =
        QDir(QFileInfo(path).path())
            .entryList({QFileInfo(path).fileName() + QStringLiteral(".set-aside-*")});
    QCOMPARE(aside.size(), 1);
}

QTEST_GUILESS_MAIN(TestBoardStore)
#include "tst_boardstore.moc"
