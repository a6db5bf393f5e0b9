/*
 * Runs CVeskResultReader against real files in a scratch home and a scratch temporary folder, one
 * reader step at a time and then as a whole run. Most cases fill the reader's members by hand, as
 * an earlier step would, and then call one step: GetVeskComp finds the index and competition
 * files, ReadComp parses the header, ReadSplits reads the exported splits file, ProcessData builds
 * the report lines, and WriteData writes VeskPrinter.html. CreateReport cases chain all steps and
 * check which one stopped and what was left on disk. A WarningLog captures the reader's warnings
 * so each case can compare them exactly, and init gives every case fresh folders.
 */
#include "sidataprocessor.h"
#include "veskresultreader.h"

#include "testsupport.h"

#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QMap>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <optional>

#include <sys/stat.h>

// Every test runs against real files: a scratch home folder holding a "Vesk"
// tree as the results program leaves it, and a scratch temporary folder.
// $HOME and $TMPDIR point at them, which is where the reader looks.

namespace {

// Every file and folder under `root` with its bytes, to show that a run
// changed nothing there.
QMap<QString, QByteArray> snapshot(const QString &root)
{
    // Keys are paths relative to root, and QMap keeps them sorted, so two snapshots compare equal
    // exactly when the same entries hold the same bytes.
    QMap<QString, QByteArray> tree;
    // Hidden and System bring in dot files, links and special files as well, and Subdirectories
    // walks the whole tree, so no entry escapes the comparison.
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // A folder is recorded by a marker rather than by contents, so an empty folder that
        // appears or vanishes still changes the map.
        tree.insert(QDir(root).relativeFilePath(path),
                    it.fileInfo().isDir() ? QByteArray("(folder)") : readFile(path));
    }
    return tree;
}

// A competition header line of `count` fields, field i reading "fi" unless
// `fields` says otherwise.
QByteArray headerLine(int count, const QMap<int, QByteArray> &fields = {})
{
    // Builds the fields in order: fields.value(i, default) takes an override where one is given,
    // so headerLine(3, {{1, "x"}}) gives "f0;x;f2", with no line end; callers append one.
    QByteArrayList parts;
    for (int i = 0; i < count; ++i)
        parts.append(fields.value(i, 'f' + QByteArray::number(i)));
    return parts.join(';');
}

// One competitor's line of the splits file, with the 44 fields the page reads.
QByteArray competitorLine()
{
    // A complete line ending in CR LF, placed beside malformed ones so that only those are
    // reported as skipped.
    return "1;2;3;Holm;Anna;5;6;7;8;9;10;41:02;0;13;14;HOK;16;17;W21E;19;;;;W21E;Normal;25;26;27;"
           "28;29;30;31;32;33;34;35;36;37;38;39;40;41;42;1\r\n";
}

// An archive with no entries: the end record alone.
const QByteArray EmptyArchive = QByteArray("PK\x05\x06", 4) + QByteArray(18, '\0');

// File names under the event data folder whose contents the report must match byte for byte.
const QString WideDocument = QStringLiteral("expected-wide.html");
const QString NarrowDocument = QStringLiteral("expected-narrow.html");

} // namespace

// Test cases are private slots run by QtTest in declaration order, with init before each one.
class TestVeskResultReader : public QObject
{
    Q_OBJECT

public:
    // What readSplitsRefusesHostileFiles puts at the splits file's path; Q_ENUM registers it so it
    // can serve as a QTest column type.
    enum Obstacle
    {
        Fifo,
        LinkToDevZero,
        // Resized to one byte past 128 MiB while holding only a short header, so the size bound is
        // reached without writing that much.
        LargeSparseFile,
        // One byte longer than the longest line readSplits accepts.
        LongLine,
        Folder,
    };
    Q_ENUM(Obstacle)

    // What stands at the report file's name.
    enum class InTheWay
    {
        // A folder created at the report's path, so the file cannot be opened for writing.
        Folder,
        LinkOutside, // a link to a file elsewhere
    };
    Q_ENUM(InTheWay)

private:
    // Held in an optional so init can destroy the previous scratch before creating the next one.
    std::optional<ScratchHome> m_scratch;
    // Cached from m_scratch in init; they change with every case.
    QString m_home;
    QString m_temp;
    // Set once in initTestCase; copyEvent copies its "home" subfolder into the scratch home.
    QString m_eventData;

    // Where a run extracts the upload archive and reads the splits file.
    QString exported(const QString &name) const
    {
        // With an empty name this gives the export folder itself, ending in a slash, which mkpath
        // accepts. ReadSplits resolves m_splitsFile against this folder, so tests write their
        // splits files here.
        return m_temp + QStringLiteral("/VeskPrinter-export/") + name;
    }
    // Gives the scratch home the full Vesk tree of the sample event: index, competition folder and
    // upload archive.
    void copyEvent() { QVERIFY(copyTree(m_eventData + QStringLiteral("/home"), m_home)); }

private slots:
    void initTestCase()
    {
        // QFINDTESTDATA gives an empty string when the folder is not found, which the next check
        // turns into an early failure.
        m_eventData = QFINDTESTDATA("../data/event");
        QVERIFY(!m_eventData.isEmpty());
    }

    void init()
    {
        // The last case's scratch home goes first, and with it its $TMPDIR.
        m_scratch.reset();
        // A new scratch for every case, so no file or environment setting carries over from one
        // case to the next.
        m_scratch.emplace();
        QVERIFY(m_scratch->isValid());
        m_home = m_scratch->home();
        m_temp = m_scratch->temp();
    }

    void getVeskComp_data()
    {
        QTest::addColumn<QByteArray>("index");
        QTest::addColumn<QString>("folder");

        // Only the first line's text up to the first comma names the folder; the date after it and
        // any later lines are ignored.
        QTest::newRow("CR LF, folder then date")
            << QByteArray("Spring Cup,14.04.2024\r\nOld,x\r\n") << QStringLiteral("Spring Cup");
        QTest::newRow("LF") << QByteArray("Spring Cup,x\n") << QStringLiteral("Spring Cup");
        // The folder name is taken as written, with no trimming and no removal of quotes.
        QTest::newRow("blanks and quotes stay")
            << QByteArray(" \"Cup\" ,x\r\n") << QStringLiteral(" \"Cup\" ");
        // The line end used to end up in the folder name when there was no comma.
        QTest::newRow("no comma, CR LF")
            << QByteArray("Spring Cup\r\nOld\r\n") << QStringLiteral("Spring Cup");
        QTest::newRow("no comma, LF") << QByteArray("Spring Cup\n") << QStringLiteral("Spring Cup");
        QTest::newRow("no comma, no line end")
            << QByteArray("Spring Cup") << QStringLiteral("Spring Cup");
        // An empty file or an empty first line still lets GetVeskComp succeed, with an empty
        // folder part in the competition path.
        QTest::newRow("empty file") << QByteArray() << QString();
        QTest::newRow("empty first line") << QByteArray("\r\nSpring Cup,x\r\n") << QString();
        // Bytes are decoded as Latin-1, so 0xF8 becomes one character.
        QTest::newRow("Latin-1 byte")
            << QByteArray("H\xf8rsholm,x\r\n") << QStringLiteral(u"H\u00f8rsholm");
        // The explicit length of 14 keeps the NUL inside the array; reading the line stops at it.
        QTest::newRow("NUL ends the line")
            << QByteArray("Spring\0Cup,x\r\n", 14) << QStringLiteral("Spring");
    }

    void getVeskComp()
    {
        QFETCH(QByteArray, index);
        QFETCH(QString, folder);
        QVERIFY(writeFile(m_scratch->veskFile(QStringLiteral("Vesk.csv")), index));

        CVeskResultReader reader;
        WarningLog log(WarningLog::Mode::Whole);
        // Every row succeeds and logs nothing; only the folder part of m_compFile differs.
        QVERIFY(reader.GetVeskComp());
        QCOMPARE(reader.m_indexFile, m_scratch->veskFile(QStringLiteral("Vesk.csv")));
        QCOMPARE(reader.m_zipFile, m_scratch->veskFile(QStringLiteral("upload.zip")));
        QCOMPARE(reader.m_compFile,
                 m_scratch->veskFile(folder + QStringLiteral("/Competition.csv")));
        QCOMPARE(log.lines(), QStringList());
    }

    void getVeskCompWithoutIndexFile()
    {
        CVeskResultReader reader;
        // The archive path is set even when the index is missing, while m_compFile stays empty.
        QVERIFY(!reader.GetVeskComp());
        QCOMPARE(reader.m_zipFile, m_scratch->veskFile(QStringLiteral("upload.zip")));
        QCOMPARE(reader.m_compFile, QString());
    }

    void readComp_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("subtitle");
        QTest::addColumn<QString>("splitsFile");

        // Fields 1 and 20 become the title and subtitle with every quote removed, inner ones too,
        // so Day "one" long reads Day one long; field 31 is the splits name, to which ".csv" is
        // appended.
        const QMap<int, QByteArray> typical{
            {1, "\"Spring Cup\""}, {20, "Day \"one\" long"}, {31, "springcup"}};
        const QString title = QStringLiteral("Spring Cup");
        const QString subtitle = QStringLiteral("Day one long");
        const QString splits = QStringLiteral("springcup.csv");

        // Only the first line is read; the second, with 40 fields, changes nothing.
        QTest::newRow("32 fields, CR LF, second line ignored")
            << QByteArray(headerLine(32, typical) + "\r\n" + headerLine(40) + "\r\n") << true
            << title << subtitle << splits;
        QTest::newRow("LF") << QByteArray(headerLine(32, typical) + "\n") << true << title
                            << subtitle << splits;
        QTest::newRow("no line end")
            << headerLine(32, typical) << true << title << subtitle << splits;
        // Extra fields are allowed, but 31 fields are too few because field 31 is needed; a
        // failure leaves all three results empty.
        QTest::newRow("40 fields")
            << headerLine(40, typical) << true << title << subtitle << splits;
        QTest::newRow("31 fields") << QByteArray(headerLine(31, typical) + "\r\n") << false
                                   << QString() << QString() << QString();
        QTest::newRow("empty file") << QByteArray() << false << QString() << QString() << QString();
        // Carriage returns are removed anywhere in the line, not only at its end: "Spr\ring" gives
        // "Spring".
        QTest::newRow("CR inside the line is removed")
            << headerLine(32, {{1, "Spr\ring"}, {31, "s"}}) << true << QStringLiteral("Spring")
            << QStringLiteral("f20") << QStringLiteral("s.csv");
        // Empty fields are not skipped when splitting, so the fields after them keep their
        // positions and the splits name becomes just ".csv".
        QTest::newRow("empty fields keep their places")
            << headerLine(32, {{1, ""}, {20, ""}, {31, ""}}) << true << QString() << QString()
            << QStringLiteral(".csv");
        // Quotes are removed from the title and subtitle but not from the splits name.
        QTest::newRow("splits name kept as written")
            << headerLine(32, {{31, "\"s.csv\""}}) << true << QStringLiteral("f1")
            << QStringLiteral("f20") << QStringLiteral("\"s.csv\".csv");
        // The line is split before quotes are removed: "\"A;B\"" yields the two fields "\"A" and
        // "B\"", so the title is A and every later field shifts by one, field 20 reading f19 and
        // field 31 reading f30.
        QTest::newRow("semicolon inside quotes separates")
            << headerLine(32, {{1, "\"A;B\""}}) << true << QStringLiteral("A")
            << QStringLiteral("f19") << QStringLiteral("f30.csv");
        QTest::newRow("Latin-1 byte")
            << headerLine(32, {{1, "H\xf8rsholm"}}) << true << QStringLiteral(u"H\u00f8rsholm")
            << QStringLiteral("f20") << QStringLiteral("f31.csv");
        // The line is cut at the NUL, but all 32 needed fields come before it, so the read
        // succeeds.
        QTest::newRow("NUL ends the line after field 31")
            << QByteArray(headerLine(32) + QByteArray("\0;x;y", 5)) << true << QStringLiteral("f1")
            << QStringLiteral("f20") << QStringLiteral("f31.csv");
        // Here the cut falls inside field 20, leaving 21 fields, so the read fails.
        QTest::newRow("NUL ends the line in field 20")
            << headerLine(32, {{20, QByteArray("a\0b", 3)}}) << false << QString() << QString()
            << QString();
    }

    void readComp()
    {
        QFETCH(QByteArray, file);
        QFETCH(bool, ok);
        QFETCH(QString, title);
        QFETCH(QString, subtitle);
        QFETCH(QString, splitsFile);
        QVERIFY(writeFile(m_scratch->veskFile(QStringLiteral("Cup/Competition.csv")), file));

        CVeskResultReader reader;
        // Set by hand, as GetVeskComp would set it, so ReadComp runs alone.
        reader.m_compFile = m_scratch->veskFile(QStringLiteral("Cup/Competition.csv"));
        WarningLog log(WarningLog::Mode::Whole);
        QCOMPARE(reader.ReadComp(), ok);
        QCOMPARE(reader.m_compTitle, title);
        QCOMPARE(reader.m_compSubtitle, subtitle);
        QCOMPARE(reader.m_splitsFile, splitsFile);
        // Each call logs exactly one "Competition Data is" line, whether it succeeds or fails.
        QCOMPARE(log.lines().size(), 1);
        QVERIFY(log.lines().first().startsWith(QLatin1String("Competition Data is \"")));
    }

    // Three failures: a line with too few fields, an empty file and a missing file. The first two
    // log their first line with inner quotes escaped and without its line end; the missing file
    // logs nothing, so three calls leave two lines.
    void readCompWarningShowsTheLine()
    {
        QVERIFY(writeFile(m_scratch->veskFile(QStringLiteral("Cup/Competition.csv")),
                          "a;\"b\";c\r\nnext\r\n"));
        QVERIFY(writeFile(m_scratch->veskFile(QStringLiteral("Empty/Competition.csv")), {}));
        CVeskResultReader reader;
        WarningLog log(WarningLog::Mode::Whole);
        reader.m_compFile = m_scratch->veskFile(QStringLiteral("Cup/Competition.csv"));
        QVERIFY(!reader.ReadComp());
        reader.m_compFile = m_scratch->veskFile(QStringLiteral("Empty/Competition.csv"));
        QVERIFY(!reader.ReadComp());
        reader.m_compFile = m_scratch->veskFile(QStringLiteral("Missing/Competition.csv"));
        QVERIFY(!reader.ReadComp());
        QCOMPARE(log.lines(), QStringList({QStringLiteral("Competition Data is \"a;\\\"b\\\";c\""),
                                           QStringLiteral("Competition Data is \"\"")}));
    }

    void readSplits_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QStringList>("lines");

        // Each line is stored ending in a single line feed, whatever line end the file used.
        QTest::newRow("CR LF") << QByteArray("H\r\nA;1\r\nB;2\r\n")
                               << QStringList{QStringLiteral("H\n"), QStringLiteral("A;1\n"),
                                              QStringLiteral("B;2\n")};
        QTest::newRow("LF") << QByteArray("H\nA;1\n")
                            << QStringList{QStringLiteral("H\n"), QStringLiteral("A;1\n")};
        // A last line with no line end is kept without one.
        QTest::newRow("last line without line end")
            << QByteArray("H\r\nA;1") << QStringList{QStringLiteral("H\n"), QStringLiteral("A;1")};
        QTest::newRow("empty line kept")
            << QByteArray("H\r\nA\r\n\r\nB\r\n")
            << QStringList{QStringLiteral("H\n"), QStringLiteral("A\n"), QStringLiteral("\n"),
                           QStringLiteral("B\n")};
        // The NUL cuts "A\0B" to "A" with no line end, and the rest of that line is dropped; the
        // next line is read whole. The length of 11 keeps the NUL in the array.
        QTest::newRow("NUL ends its line")
            << QByteArray("H\r\nA\0B\r\nC\r\n", 11)
            << QStringList{QStringLiteral("H\n"), QStringLiteral("A"), QStringLiteral("C\n")};
        // The literal is split so the escape \xe9 is not followed by the hex digits "ba", which
        // would extend it.
        QTest::newRow("Latin-1 byte")
            << QByteArray("H\r\nS\xe9"
                          "bastien;M\xfcller\r\n")
            << QStringList{QStringLiteral("H\n"), QStringLiteral(u"S\u00e9bastien;M\u00fcller\n")};
        QTest::newRow("header only") << QByteArray("H\r\n") << QStringList{QStringLiteral("H\n")};
        // A line of 65535 bytes plus its line feed, 65536 in all, is the longest accepted;
        // LongLine adds one more byte and is refused.
        QTest::newRow("line of 64 KiB, its line end included")
            << QByteArray("H\n" + QByteArray(65535, 'x') + "\n")
            << QStringList{QStringLiteral("H\n"),
                           QString(65535, QLatin1Char('x')) + QLatin1Char('\n')};
        // An empty file reads as no lines and still counts as a success.
        QTest::newRow("empty file") << QByteArray() << QStringList();
    }

    void readSplits()
    {
        QFETCH(QByteArray, file);
        QFETCH(QStringList, lines);
        QVERIFY(writeFile(exported(QStringLiteral("s.csv")), file));

        CVeskResultReader reader;
        // A bare name, as ReadComp leaves it, resolved against the export folder.
        reader.m_splitsFile = QStringLiteral("s.csv");
        // Stale contents, so the check shows that a successful read replaces the list rather than
        // adding to it.
        reader.m_splitLines = QStringList{QStringLiteral("from before")};
        WarningLog log(WarningLog::Mode::Whole);
        QVERIFY(reader.ReadSplits());
        QCOMPARE(reader.m_splitLines, lines);
        // The warning text has two spaces after "is", and the comparison is exact.
        QCOMPARE(
            log.lines(),
            QStringList(
                QStringLiteral("Splits file is  \"%1\"").arg(exported(QStringLiteral("s.csv")))));
    }

    void readSplitsWithoutTheFile()
    {
        CVeskResultReader reader;
        reader.m_splitsFile = QStringLiteral("s.csv");
        reader.m_splitLines = QStringList{QStringLiteral("from before")};
        WarningLog log(WarningLog::Mode::Whole);
        QVERIFY(!reader.ReadSplits());
        // On failure the previous lines stay, and the problem records the resolved path, not the
        // bare name.
        QCOMPARE(reader.m_splitLines, QStringList{QStringLiteral("from before")});
        QCOMPARE(log.lines(), QStringList(QStringLiteral("Failed to open splits file  \"s.csv\" "
                                                         "aka  \"%1\"")
                                              .arg(exported(QStringLiteral("s.csv")))));
        QCOMPARE(reader.problem().kind, ReportProblem::Kind::SplitsFileMissing);
        QCOMPARE(reader.problem().file, exported(QStringLiteral("s.csv")));
    }

    // The name comes from the competition header and the temporary folder is
    // shared: it must not lead the reader to a file outside that folder.
    void readSplitsOutsideTheTemporaryFolder_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("ok");

        QTest::newRow("climbs out") << QStringLiteral("../secret.csv") << false;
        QTest::newRow("climbs out deeper") << QStringLiteral("sub/../../secret.csv") << false;
        // The test replaces %1 with the scratch root, making an absolute path outside the
        // temporary folder.
        QTest::newRow("absolute") << QStringLiteral("%1/secret.csv") << false;
        QTest::newRow("link to a file outside") << QStringLiteral("link.csv") << false;
        // linkedfolder is a link to the scratch root, so the path looks inside the export folder
        // but resolves outside it.
        QTest::newRow("inside a linked folder")
            << QStringLiteral("linkedfolder/secret.csv") << false;
        // The one accepted row: a plain sub-folder path that stays inside.
        QTest::newRow("sub-folder inside") << QStringLiteral("sub/s.csv") << true;
    }

    void readSplitsOutsideTheTemporaryFolder()
    {
        QFETCH(QString, name);
        QFETCH(bool, ok);
        // The scratch root holds both the home and the temporary folder, so a file here is outside
        // the export folder.
        const QString outside = m_scratch->path();
        QVERIFY(writeFile(outside + QStringLiteral("/secret.csv"), "secret\r\n"));
        QVERIFY(writeFile(exported(QStringLiteral("sub/s.csv")), "inside\r\n"));
        QVERIFY(QFile::link(outside + QStringLiteral("/secret.csv"),
                            exported(QStringLiteral("link.csv"))));
        QVERIFY(QFile::link(outside, exported(QStringLiteral("linkedfolder"))));

        CVeskResultReader reader;
        reader.m_splitsFile = name.contains(QLatin1String("%1")) ? name.arg(outside) : name;
        WarningLog log(WarningLog::Mode::Whole);
        QCOMPARE(reader.ReadSplits(), ok);
        // Exactly one log line either way: the "Splits file is" line or the refusal.
        QCOMPARE(log.lines().size(), 1);
        if (ok) {
            QCOMPARE(reader.m_splitLines, QStringList{QStringLiteral("inside\n")});
            return;
        }
        // The reader is new, so an empty list shows that nothing was read from the refused file.
        QCOMPARE(reader.m_splitLines, QStringList());
        // Only the prefix is compared; the reason after the colon differs from row to row.
        const QString refusal = QStringLiteral("Refusing splits file \"%1\" aka \"%2\": ")
                                    .arg(reader.m_splitsFile, exported(reader.m_splitsFile));
        QVERIFY2(log.lines().first().startsWith(refusal), qPrintable(log.lines().first()));
    }

    // The name is a field of the header's first line, up to 64 KiB long: a
    // warning quotes its start and says how long it is, never all of it.
    void longSplitsNamesAreQuotedInPart_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("warning"); // %1 the quoted name, %2 the quoted path
        // 5000 letters plus ".csv", 5004 characters, well past the 200 that a warning quotes.
        const QString longName = QString(5000, QLatin1Char('n')) + QStringLiteral(".csv");
        QTest::newRow("cannot be opened")
            << longName << QStringLiteral("Failed to open splits file  %1 aka  %2");
        QTest::newRow("refused") << QStringLiteral("../") + longName
                                 << QStringLiteral("Refusing splits file %1 aka %2: the name "
                                                   "climbs out of the folder");
    }

    void longSplitsNamesAreQuotedInPart()
    {
        QFETCH(QString, name);
        QFETCH(QString, warning);
        // For the long name this gives its first 200 letters in quotes followed by "(5004
        // characters in all)"; the path is shortened the same way with its own length.
        const auto quoted = [](const QString &text) {
            return QStringLiteral("\"%1\" ... (%2 characters in all)")
                .arg(text.left(200))
                .arg(text.size());
        };
        // The export folder exists, so the first row fails on the missing file itself.
        QVERIFY(QDir().mkpath(exported(QString())));

        CVeskResultReader reader;
        reader.m_splitsFile = name;
        WarningLog log(WarningLog::Mode::Whole);
        QVERIFY(!reader.ReadSplits());
        // Both the name and its path are shortened, and nothing else may be logged.
        QCOMPARE(log.lines(), QStringList(warning.arg(quoted(name), quoted(exported(name)))));
    }

    // A splits file that could hold the run, or fill the memory, is refused
    // at once; the lines read before are kept.
    void readSplitsRefusesHostileFiles_data()
    {
        QTest::addColumn<Obstacle>("obstacle");
        QTest::addColumn<QString>("reason"); // %1 the file's path

        QTest::newRow("FIFO") << Fifo << QStringLiteral("it is a FIFO, not a regular file");
        QTest::newRow("link to /dev/zero") << LinkToDevZero << QStringLiteral("%1 is a link");
        QTest::newRow("larger than 128 MiB")
            << LargeSparseFile
            << QStringLiteral("it holds 134217729 bytes, more than the bound of 128 MiB");
        QTest::newRow("a line longer than 64 KiB")
            << LongLine << QStringLiteral("line 2 is longer than 64 KiB");
        QTest::newRow("a folder") << Folder << QStringLiteral("it is a folder, not a regular file");
    }

    void readSplitsRefusesHostileFiles()
    {
        QFETCH(Obstacle, obstacle);
        QFETCH(QString, reason);
        const QString path = exported(QStringLiteral("s.csv"));
        QVERIFY(QDir().mkpath(exported(QString())));
        // mkfifo takes a native path, so the QString is encoded first.
        const QByteArray nativePath = QFile::encodeName(path);
        switch (obstacle) {
        case Fifo:
            QCOMPARE(::mkfifo(nativePath.constData(), 0600), 0);
            break;
        case LinkToDevZero:
            QVERIFY(QFile::link(QStringLiteral("/dev/zero"), path));
            break;
        case LargeSparseFile:
            QVERIFY(writeFile(path, "H\r\n"));
            // 128 * 1024 * 1024 + 1 is 134217729, the byte count the refusal names.
            QVERIFY(QFile::resize(path, 128 * 1024 * 1024 + 1));
            break;
        case LongLine:
            QVERIFY(writeFile(path, "H\n" + QByteArray(65536, 'x') + "\n"));
            break;
        case Folder:
            QVERIFY(QDir().mkpath(path));
            break;
        }

        CVeskResultReader reader;
        reader.m_splitsFile = QStringLiteral("s.csv");
        reader.m_splitLines = QStringList{QStringLiteral("from before")};
        WarningLog log(WarningLog::Mode::Whole);
        // Opening a FIFO with no writer blocks and reading /dev/zero never ends, so the time limit
        // shows that refusal comes before any read.
        QElapsedTimer timer;
        timer.start();
        QVERIFY(!reader.ReadSplits());
        QVERIFY(timer.elapsed() < 10000);
        // Only the link row names the path inside its reason.
        if (reason.contains(QLatin1String("%1")))
            reason = reason.arg(path);
        QCOMPARE(
            log.lines(),
            QStringList(
                QStringLiteral("Refusing splits file \"s.csv\" aka \"%1\": %2").arg(path, reason)));
        // A refusal keeps the lines from before and records InputRefused for the resolved path.
        QCOMPARE(reader.m_splitLines, QStringList{QStringLiteral("from before")});
        QCOMPARE(reader.problem().kind, ReportProblem::Kind::InputRefused);
        QCOMPARE(reader.problem().file, path);
    }

    // Each line too short to show drops a competitor from the page: the log
    // names it, so the missing runner can be found.
    void skippedLinesAreNamed_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QStringList>("warnings"); // %1 the file's path

        const QByteArray good = competitorLine();
        QTest::newRow("a short line")
            << QByteArray("H\r\n" + good + "a;b;c\r\n" + good)
            << QStringList{QStringLiteral("Skipped line 3 of \"%1\": 3 fields, 44 needed")};
        // The NUL falls inside "An\0na", leaving 5 fields, and the warning says a NUL ended the
        // line. The length of 22 keeps the NUL in the array.
        QTest::newRow("a NUL byte cuts a competitor")
            << QByteArray("H\r\n" + good + QByteArray("0;1;2;Holm;An\0na;5;6\r\n", 22))
            << QStringList{QStringLiteral("Skipped line 3 of \"%1\": 5 fields, 44 needed, a NUL "
                                          "byte ended the line")};
        // A NUL at the start leaves one empty field, counted in the singular.
        QTest::newRow("a NUL byte at the start of a line")
            << QByteArray("H\r\n" + QByteArray(1, '\0') + good)
            << QStringList{QStringLiteral("Skipped line 2 of \"%1\": 1 field, 44 needed, a NUL "
                                          "byte ended the line")};
        // Blank lines, whether CR LF or LF alone, are not counted as skipped competitors.
        QTest::newRow("blank lines drop nobody")
            << QByteArray("H\r\n\r\n" + good + "\r\n\n") << QStringList();
        QTest::newRow("only a header") << QByteArray("H\r\n") << QStringList();

        QByteArray many = "H\r\n";
        QStringList named;
        for (int line = 2; line < 2 + 25; ++line) {
            many += "x;y\r\n";
            if (line < 2 + 20)
                named << QStringLiteral("Skipped line %1 of \"%2\": 2 fields, 44 needed")
                             .arg(QString::number(line), QStringLiteral("%1"));
        }
        named << QStringLiteral("Skipped 5 more lines of \"%1\" too short to show");
        QTest::newRow("twenty named, the rest counted") << many << named;
    }

    void skippedLinesAreNamed()
    {
        QFETCH(QByteArray, file);
        QFETCH(QStringList, warnings);
        const QString path = exported(QStringLiteral("s.csv"));
        QVERIFY(writeFile(path, file));

        CVeskResultReader reader;
        reader.m_splitsFile = QStringLiteral("s.csv");
        // Read before the log starts, so its "Splits file is" line is not captured and only
        // ProcessData's warnings are compared.
        QVERIFY(reader.ReadSplits());
        WarningLog log(WarningLog::Mode::Whole);
        QVERIFY(reader.ProcessData(false));
        for (QString &warning : warnings)
            warning = warning.arg(path);
        QCOMPARE(log.lines(), warnings);
    }

    void processData_data()
    {
        QTest::addColumn<bool>("narrow");
        QTest::addColumn<QStringList>("splitLines");
        // The first name holds a space, which must pass through to the report unchanged.
        const QString line =
            QStringLiteral("1;2;3;Holm;Anna Lise;5;6;7;8;9;10;41:02;0;13;14;HOK;16;"
                           "17;W21E;19;;;;W21E;Normal;25;26;27;28;29;30;31;32;33;"
                           "34;35;36;37;38;39;40;41;42;1\r\n");
        QTest::newRow("narrow") << true << QStringList{QStringLiteral("header\n"), line};
        QTest::newRow("wide") << false << QStringList{QStringLiteral("header\n"), line};
        // A header with no competitors still gives a successful, mostly empty report.
        QTest::newRow("wide, no competitors") << false << QStringList{QStringLiteral("header\n")};
    }

    void processData()
    {
        QFETCH(bool, narrow);
        QFETCH(QStringList, splitLines);
        CVeskResultReader reader;
        reader.m_splitLines = splitLines;
        reader.m_compTitle = QStringLiteral("Title");
        reader.m_compSubtitle = QStringLiteral("Subtitle");
        // Stale lines, which ProcessData must replace.
        reader.m_reportLines = QStringList{QStringLiteral("from before")};
        QVERIFY(reader.ProcessData(narrow));

        // A processor built directly from the same lines, title and subtitle gives the expected
        // report for the chosen layout.
        CSiDataProcessor processor(nullptr, splitLines, QStringLiteral("Title"),
                                   QStringLiteral("Subtitle"));
        QCOMPARE(reader.m_reportLines,
                 narrow ? processor.MakeNarrowReport() : processor.MakeWideReport());
    }

    void writeData_data()
    {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QByteArray>("file");

        // Each element gets one line feed appended, even if it already ends in one.
        QTest::newRow("one line feed after each")
            << QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}
            << QByteArray("a\nb\nc\n");
        QTest::newRow("line feed inside an element")
            << QStringList{QStringLiteral("a\n"), QStringLiteral("b")} << QByteArray("a\n\nb\n");
        // An empty list leaves an empty file, so the old contents are still cut away.
        QTest::newRow("nothing to write") << QStringList() << QByteArray();
    }

    void writeData()
    {
        QFETCH(QStringList, lines);
        QFETCH(QByteArray, file);
        const QString report = m_scratch->tempFile(QStringLiteral("VeskPrinter.html"));
        // Old contents longer than any output here, so a write that fails to truncate would leave
        // bytes behind.
        QVERIFY(writeFile(report, QByteArray(1000, 'x')));

        CVeskResultReader reader;
        reader.m_reportLines = lines;
        WarningLog log(WarningLog::Mode::Whole);
        QVERIFY(reader.WriteData());
        QCOMPARE(readFile(report), file);
        QCOMPARE(reader.m_url, QUrl::fromLocalFile(report));
        QCOMPARE(log.lines(), QStringList(QStringLiteral("File name is \"%1\" url is QUrl(\"%2\")")
                                              .arg(report, reader.m_url.toString())));
        // Only the report is left among the temporary folder's files, so no side files remain.
        QCOMPARE(QDir(m_temp).entryList(QDir::Files | QDir::Hidden),
                 QStringList{QStringLiteral("VeskPrinter.html")});
    }

    // A report that cannot be written fails the step and leaves whatever
    // stands at the report's name as it was.
    void writeDataFails_data()
    {
        QTest::addColumn<InTheWay>("obstacle");
        QTest::addColumn<QString>("warning");

        QTest::newRow("a folder at the report's name")
            << InTheWay::Folder << QStringLiteral("error opening output file");
        // A link refused before opening; %1 is the report's path, and only the prefix is compared.
        QTest::newRow("link at the report's name")
            << InTheWay::LinkOutside << QStringLiteral("Refusing output file \"%1\": ");
    }

    void writeDataFails()
    {
        QFETCH(InTheWay, obstacle);
        QFETCH(QString, warning);
        // A file outside the temporary folder that the link points to; it must still say "keep me"
        // afterwards.
        const QString outside = m_scratch->filePath(QStringLiteral("elsewhere.html"));
        QVERIFY(writeFile(outside, "keep me"));
        switch (obstacle) {
        case InTheWay::Folder:
            QVERIFY(QDir().mkpath(m_scratch->tempFile(QStringLiteral("VeskPrinter.html"))));
            break;
        case InTheWay::LinkOutside:
            QVERIFY(QFile::link(outside, m_scratch->tempFile(QStringLiteral("VeskPrinter.html"))));
            break;
        }

        CVeskResultReader reader;
        reader.m_reportLines = QStringList{QStringLiteral("new")};
        WarningLog log(WarningLog::Mode::Whole);
        QVERIFY(!reader.WriteData());
        // m_url is set even when the write fails.
        QCOMPARE(reader.m_url,
                 QUrl::fromLocalFile(m_scratch->tempFile(QStringLiteral("VeskPrinter.html"))));
        // The failure is the second of exactly two log lines.
        QCOMPARE(log.lines().size(), 2);
        const QString expected =
            warning.arg(m_scratch->tempFile(QStringLiteral("VeskPrinter.html")));
        QVERIFY2(log.lines().at(1).startsWith(expected), qPrintable(log.lines().at(1)));
        QCOMPARE(readFile(outside), QByteArray("keep me"));
        const QFileInfo stillThere(m_scratch->tempFile(QStringLiteral("VeskPrinter.html")));
        // Whatever stood at the report's name is still there: a folder or a link.
        QVERIFY(stillThere.isDir() || stillThere.isSymLink());
    }

    // Qt names no temporary folder when $TMPDIR names a missing one; nothing
    // may then be read or written relative to the working folder instead.
    void runWithoutTemporaryFolder()
    {
        // A full event, so GetVeskComp and ReadComp succeed and the run reaches the step that
        // needs the temporary folder.
        copyEvent();
        // $TMPDIR now names a folder that does not exist.
        QVERIFY(QDir(m_temp).removeRecursively());
        const QString workingFolder = m_scratch->filePath(QStringLiteral("cwd"));
        QVERIFY(QDir().mkpath(workingFolder));
        // A decoy with the splits file's name in the working folder; a relative lookup would find
        // and read it.
        QVERIFY(writeFile(workingFolder + QStringLiteral("/springcup.csv"), "H\r\n"));
        const QString previousWorkingFolder = QDir::currentPath();
        QVERIFY(QDir::setCurrent(workingFolder));

        CVeskResultReader reader;
        WarningLog log(WarningLog::Mode::Whole);
        QVERIFY(!reader.CreateReport(false));
        reader.m_splitsFile = QStringLiteral("springcup.csv");
        QVERIFY(!reader.ReadSplits());
        reader.m_reportLines = QStringList{QStringLiteral("new")};
        QVERIFY(!reader.WriteData());
        QVERIFY(QDir::setCurrent(previousWorkingFolder));

        const QString missing = QStringLiteral("The temporary folder does not exist");
        // The first line is the competition data; then extraction reports the missing folder and
        // ReadData fails, and ReadSplits and WriteData each report it once more.
        QCOMPARE(log.lines().mid(1),
                 QStringList({missing, QStringLiteral("ReadData failed"), missing, missing}));
        QCOMPARE(reader.m_splitLines, QStringList());
        // Only the decoy is left in the working folder, so no report or export was written there.
        QCOMPARE(QDir(workingFolder).entryList(QDir::Files | QDir::Hidden),
                 QStringList{QStringLiteral("springcup.csv")});
    }

    void createReportStopsAtTheFirstFailure_data()
    {
        QTest::addColumn<QString>("file");       // under Vesk; empty for the Vesk folder itself
        QTest::addColumn<QByteArray>("content"); // null to remove the file
        QTest::addColumn<QStringList>("warnings");
        QTest::addColumn<ReportProblem::Kind>("kind");
        QTest::addColumn<QString>("problemFile"); // {home}, {temp}: the two folders

        const QString header = QStringLiteral("Spring Cup 2024/Competition.csv");
        const QStringList step1{QStringLiteral("GetVeskComp failed")};
        const QStringList step2{QStringLiteral("ReadComp failed")};
        using Kind = ReportProblem::Kind;
        // An empty file name removes the whole Vesk folder.
        QTest::newRow("no Vesk folder") << QString() << QByteArray() << step1 << Kind::NoVeskFolder
                                        << QStringLiteral("{home}/Vesk");
        QTest::newRow("no index file")
            << QStringLiteral("Vesk.csv") << QByteArray() << step1 << Kind::NoCompetition
            << QStringLiteral("{home}/Vesk/Vesk.csv");
        // GetVeskComp does not check that the folder exists, so ReadComp is the failing step, and
        // the problem names the folder.
        QTest::newRow("index names a missing folder")
            << QStringLiteral("Vesk.csv") << QByteArray("Gone Cup,x\r\n") << step2
            << Kind::NoCompetition << QStringLiteral("{home}/Vesk/Gone Cup");
        QTest::newRow("no header file")
            << header << QByteArray() << step2 << Kind::CompetitionFileUnreadable
            << QStringLiteral("{home}/Vesk/") + header;
        QTest::newRow("header line too short")
            << header << QByteArray("3;Title\r\n") << step2 << Kind::CompetitionFileInvalid
            << QStringLiteral("{home}/Vesk/") + header;
        // The numbers in parentheses are the archive library's error codes and are compared as
        // they stand.
        QTest::newRow("no upload archive")
            << QStringLiteral("upload.zip") << QByteArray()
            << QStringList{QStringLiteral("UnZip::openArchive failed (8)"),
                           QStringLiteral("ReadData failed")}
            << Kind::ArchiveMissing << QStringLiteral("{home}/Vesk/upload.zip");
        QTest::newRow("upload archive that is no archive")
            << QStringLiteral("upload.zip") << QByteArray("not an archive")
            << QStringList{QStringLiteral("UnZip::openArchive failed (14)"),
                           QStringLiteral("ReadData failed")}
            << Kind::ArchiveBroken << QStringLiteral("{home}/Vesk/upload.zip");
        // The archive opens but holds no splits file, so the failure is in ReadSplits under the
        // export folder.
        QTest::newRow("no splits file in the archive")
            << QStringLiteral("upload.zip") << EmptyArchive
            << QStringList{QStringLiteral("Failed to open splits file  \"springcup.csv\" aka  "
                                          "\"{temp}/VeskPrinter-export/springcup.csv\""),
                           QStringLiteral("ReadData failed")}
            << Kind::SplitsFileMissing << QStringLiteral("{temp}/VeskPrinter-export/springcup.csv");
    }

    // A failed run writes no report, keeps the previous one, changes nothing
    // under the results program's folder, and says what failed.
    void createReportStopsAtTheFirstFailure()
    {
        QFETCH(QString, file);
        QFETCH(QByteArray, content);
        QFETCH(QStringList, warnings);
        QFETCH(ReportProblem::Kind, kind);
        QFETCH(QString, problemFile);
        copyEvent();
        // An empty name removes the Vesk folder, null content removes the file, and any other
        // content replaces it.
        if (file.isEmpty())
            QVERIFY(QDir(m_scratch->veskFile(QString())).removeRecursively());
        else if (content.isNull())
            QVERIFY(QFile::remove(m_scratch->veskFile(file)));
        else
            QVERIFY(writeFile(m_scratch->veskFile(file), content));
        // A previous report that a failed run must leave unchanged.
        QVERIFY(
            writeFile(m_scratch->tempFile(QStringLiteral("VeskPrinter.html")), "previous report"));
        const auto before = snapshot(m_home);

        CVeskResultReader reader;
        WarningLog log(WarningLog::Mode::Whole);
        QVERIFY(!reader.CreateReport(false));
        QStringList lines = log.lines();
        // These lines vary from row to row and are checked elsewhere, so they are dropped before
        // the comparison.
        lines.removeIf([](const QString &line) {
            return line.startsWith(QLatin1String("Competition Data is"));
        });
        const auto withFolders = [this](QString text) {
            return text.replace(QLatin1String("{home}"), m_home)
                .replace(QLatin1String("{temp}"), m_temp);
        };
        for (QString &warning : warnings)
            warning = withFolders(warning);
        QCOMPARE(lines, warnings);
        QCOMPARE(reader.problem().kind, kind);
        QCOMPARE(reader.problem().file, withFolders(problemFile));
        QVERIFY(!reader.problem().detail.isEmpty());
        // An empty URL and no report lines show that the run stopped before WriteData.
        QCOMPARE(reader.m_url, QUrl());
        QCOMPARE(reader.m_reportLines, QStringList());
        QCOMPARE(readFile(m_scratch->tempFile(QStringLiteral("VeskPrinter.html"))),
                 QByteArray("previous report"));
        QCOMPARE(snapshot(m_home), before);
    }

    void createReportFromARealisticEvent_data()
    {
        QTest::addColumn<bool>("narrow");
        QTest::addColumn<QString>("expected");
        QTest::newRow("narrow") << true << NarrowDocument;
        QTest::newRow("wide") << false << WideDocument;
    }

    // Made by scripts/make_event.py; see tests/data/event/README.md.
    void createReportFromARealisticEvent()
    {
        QFETCH(bool, narrow);
        QFETCH(QString, expected);
        copyEvent();
        // A stale export that the run must replace with the archive's copy; otherwise the report
        // would not match.
        QVERIFY(
            writeFile(exported(QStringLiteral("springcup.csv")), "an older, longer export\r\n"));
        const auto before = snapshot(m_home);

        CVeskResultReader reader;
        WarningLog log(WarningLog::Mode::Whole);
        QVERIFY(reader.CreateReport(narrow));
        QCOMPARE(reader.problem().kind, ReportProblem::Kind::None);
        // The title comes from field 1 of the header with its quotes removed.
        QCOMPARE(reader.competitionTitle(), QStringLiteral("Lakeside Spring Cup 2024"));
        QCOMPARE(reader.competitionFolder(),
                 m_scratch->veskFile(QStringLiteral("Spring Cup 2024")));
        // The page as data: the same sections the report file shows.
        QStringList keys;
        // Section keys in the order the page shows them.
        for (const ResultSection &section : reader.sections())
            keys << section.key;
        QCOMPARE(keys,
                 QStringList({QStringLiteral("M21E"), QStringLiteral("W21E"), QStringLiteral("M35"),
                              QStringLiteral("W35"), QStringLiteral("M50"), QStringLiteral("W50"),
                              QStringLiteral("M16"), QStringLiteral("W16"), QStringLiteral("M12"),
                              QStringLiteral("Open Long"), QStringLiteral("Open Short"),
                              QStringLiteral("Score 60")}));
        const QString report = m_scratch->tempFile(QStringLiteral("VeskPrinter.html"));
        QCOMPARE(reader.m_url, QUrl::fromLocalFile(report));
        // A successful run logs exactly three lines; the header line shows Latin-1 bytes decoded
        // and inner quotes escaped.
        QCOMPARE(
            log.lines(),
            QStringList({QStringLiteral("Competition Data is \"%1\"")
                             .arg(QStringLiteral(
                                 u"3;\\\"Lakeside Spring Cup 2024\\\";\\\"14.04.2024\\\";"
                                 u"\\\"Hj\u00F8rring OK\\\";\\\"Long distance\\\";;;;;;1;;;;;;;;;;"
                                 u"\\\"Middle distance, H\u00F8rsholm Forest\\\";;;;;60;;;;;;"
                                 u"springcup;;\\\"Provisional\\\";;")),
                         QStringLiteral("Splits file is  \"%1\"")
                             .arg(exported(QStringLiteral("springcup.csv"))),
                         QStringLiteral("File name is \"%1\" url is QUrl(\"%2\")")
                             .arg(report, reader.m_url.toString())}));
        // Extraction writes only under the temporary folder; the home tree stays byte for byte the
        // same.
        QCOMPARE(snapshot(m_home), before);

        const QString expectedPath = m_eventData + QLatin1Char('/') + expected;
        // With VESK_WRITE_EXPECTED set, the expected file is rewritten from this run, so the
        // comparison that follows always passes.
        if (qEnvironmentVariableIsSet("VESK_WRITE_EXPECTED"))
            QVERIFY(writeFile(expectedPath, readFile(report)));
        QCOMPARE(readFile(report), readFile(expectedPath));

        // A second run rewrites the same bytes.
        CVeskResultReader again;
        // A second reader runs over the export and report left by the first and must produce
        // identical bytes, so leftover files do not change the output.
        QVERIFY(again.CreateReport(narrow));
        QCOMPARE(readFile(report), readFile(expectedPath));
    }
};

// Runs with a QCoreApplication and no GUI; the moc include is needed because the Q_OBJECT class is
// declared in this file.
QTEST_GUILESS_MAIN(TestVeskResultReader)
#include "tst_veskresultreader.moc"
