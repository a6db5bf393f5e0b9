#include "sidataprocessor.h"
#include "veskresultreader.h"

#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

// Every test runs against real files: a scratch home folder holding a "Vesk"
// tree as the results program leaves it, and a scratch temporary folder.
// $HOME and $TMPDIR point at them, which is where the reader looks.

namespace {

QStringList *capturedWarnings = nullptr;

void captureMessage(QtMsgType type, const QMessageLogContext &, const QString &text)
{
    capturedWarnings->append(type == QtWarningMsg ? text
                                                  : QStringLiteral("not a warning: ") + text);
}

// Collects the lines the reader writes while it lives, so a test can compare
// the whole output, not just find one line in it.
class WarningLog
{
public:
    WarningLog()
    {
        capturedWarnings = &m_lines;
        m_previous = qInstallMessageHandler(captureMessage);
    }
    ~WarningLog()
    {
        qInstallMessageHandler(m_previous);
        capturedWarnings = nullptr;
    }
    const QStringList &lines() const { return m_lines; }

private:
    QStringList m_lines;
    QtMessageHandler m_previous;
};

void writeFile(const QString &path, const QByteArray &bytes)
{
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(path));
    QCOMPARE(file.write(bytes), bytes.size());
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
}

// Every file and folder under `root` with its bytes, to show that a run
// changed nothing there.
QMap<QString, QByteArray> snapshot(const QString &root)
{
    QMap<QString, QByteArray> tree;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        tree.insert(QDir(root).relativeFilePath(path),
                    it.fileInfo().isDir() ? QByteArray("(folder)") : readFile(path));
    }
    return tree;
}

void copyTree(const QString &from, const QString &to)
{
    QDirIterator it(from, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        writeFile(to + QLatin1Char('/') + QDir(from).relativeFilePath(path), readFile(path));
    }
}

// A competition header line of `count` fields, field i reading "fi" unless
// `fields` says otherwise.
QByteArray headerLine(int count, const QMap<int, QByteArray> &fields = {})
{
    QByteArrayList parts;
    for (int i = 0; i < count; ++i)
        parts.append(fields.value(i, 'f' + QByteArray::number(i)));
    return parts.join(';');
}

// An archive with no entries: the end record alone.
const QByteArray EmptyArchive = QByteArray("PK\x05\x06", 4) + QByteArray(18, '\0');

const QString WideDocument = QStringLiteral("expected-wide.html");
const QString NarrowDocument = QStringLiteral("expected-narrow.html");

} // namespace

class TestVeskResultReader : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> m_scratch;
    QString m_home;
    QString m_temp;
    QString m_eventData;

    QString vesk(const QString &name) const { return m_home + QStringLiteral("/Vesk/") + name; }
    QString temp(const QString &name) const { return m_temp + QLatin1Char('/') + name; }
    // Where a run extracts the upload archive and reads the splits file.
    QString exported(const QString &name) const
    {
        return m_temp + QStringLiteral("/VeskPrinter-export/") + name;
    }
    void copyEvent() { copyTree(m_eventData + QStringLiteral("/home"), m_home); }

private slots:
    void initTestCase()
    {
        m_eventData = QFINDTESTDATA("../data/event");
        QVERIFY(!m_eventData.isEmpty());
    }

    void init()
    {
        m_scratch = std::make_unique<QTemporaryDir>();
        QVERIFY(m_scratch->isValid());
        m_home = m_scratch->filePath(QStringLiteral("home"));
        m_temp = m_scratch->filePath(QStringLiteral("tmp"));
        QVERIFY(QDir().mkpath(m_home) && QDir().mkpath(m_temp));
        qputenv("HOME", QFile::encodeName(m_home));
        qputenv("TMPDIR", QFile::encodeName(m_temp));
    }

    void getVeskComp_data()
    {
        QTest::addColumn<QByteArray>("index");
        QTest::addColumn<QString>("folder");

        QTest::newRow("CR LF, folder then date")
            << QByteArray("Spring Cup,14.04.2024\r\nOld,x\r\n") << QStringLiteral("Spring Cup");
        QTest::newRow("LF") << QByteArray("Spring Cup,x\n") << QStringLiteral("Spring Cup");
        QTest::newRow("blanks and quotes stay")
            << QByteArray(" \"Cup\" ,x\r\n") << QStringLiteral(" \"Cup\" ");
        // The line end used to end up in the folder name when there was no comma.
        QTest::newRow("no comma, CR LF")
            << QByteArray("Spring Cup\r\nOld\r\n") << QStringLiteral("Spring Cup");
        QTest::newRow("no comma, LF") << QByteArray("Spring Cup\n") << QStringLiteral("Spring Cup");
        QTest::newRow("no comma, no line end")
            << QByteArray("Spring Cup") << QStringLiteral("Spring Cup");
        QTest::newRow("empty file") << QByteArray() << QString();
        QTest::newRow("empty first line") << QByteArray("\r\nSpring Cup,x\r\n") << QString();
        QTest::newRow("Latin-1 byte")
            << QByteArray("H\xf8rsholm,x\r\n") << QStringLiteral(u"H\u00f8rsholm");
        QTest::newRow("NUL ends the line")
            << QByteArray("Spring\0Cup,x\r\n", 14) << QStringLiteral("Spring");
    }

    void getVeskComp()
    {
        QFETCH(QByteArray, index);
        QFETCH(QString, folder);
        writeFile(vesk(QStringLiteral("Vesk.csv")), index);

        CVeskResultReader reader;
        WarningLog log;
        QVERIFY(reader.GetVeskComp());
        QCOMPARE(reader.m_indexFile, vesk(QStringLiteral("Vesk.csv")));
        QCOMPARE(reader.m_zipFile, vesk(QStringLiteral("upload.zip")));
        QCOMPARE(reader.m_compFile, vesk(folder + QStringLiteral("/Competition.csv")));
        QCOMPARE(log.lines(), QStringList());
    }

    void getVeskCompWithoutIndexFile()
    {
        CVeskResultReader reader;
        QVERIFY(!reader.GetVeskComp());
        QCOMPARE(reader.m_zipFile, vesk(QStringLiteral("upload.zip")));
        QCOMPARE(reader.m_compFile, QString());
    }

    void readComp_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("subtitle");
        QTest::addColumn<QString>("splitsFile");

        const QMap<int, QByteArray> typical{
            {1, "\"Spring Cup\""}, {20, "Day \"one\" long"}, {31, "springcup"}};
        const QString title = QStringLiteral("Spring Cup");
        const QString subtitle = QStringLiteral("Day one long");
        const QString splits = QStringLiteral("springcup.csv");

        QTest::newRow("32 fields, CR LF, second line ignored")
            << QByteArray(headerLine(32, typical) + "\r\n" + headerLine(40) + "\r\n") << true
            << title << subtitle << splits;
        QTest::newRow("LF") << QByteArray(headerLine(32, typical) + "\n") << true << title
                            << subtitle << splits;
        QTest::newRow("no line end")
            << headerLine(32, typical) << true << title << subtitle << splits;
        QTest::newRow("40 fields")
            << headerLine(40, typical) << true << title << subtitle << splits;
        QTest::newRow("31 fields") << QByteArray(headerLine(31, typical) + "\r\n") << false
                                   << QString() << QString() << QString();
        QTest::newRow("empty file") << QByteArray() << false << QString() << QString() << QString();
        QTest::newRow("CR inside the line is removed")
            << headerLine(32, {{1, "Spr\ring"}, {31, "s"}}) << true << QStringLiteral("Spring")
            << QStringLiteral("f20") << QStringLiteral("s.csv");
        QTest::newRow("empty fields keep their places")
            << headerLine(32, {{1, ""}, {20, ""}, {31, ""}}) << true << QString() << QString()
            << QStringLiteral(".csv");
        QTest::newRow("splits name kept as written")
            << headerLine(32, {{31, "\"s.csv\""}}) << true << QStringLiteral("f1")
            << QStringLiteral("f20") << QStringLiteral("\"s.csv\".csv");
        QTest::newRow("semicolon inside quotes separates")
            << headerLine(32, {{1, "\"A;B\""}}) << true << QStringLiteral("A")
            << QStringLiteral("f19") << QStringLiteral("f30.csv");
        QTest::newRow("Latin-1 byte")
            << headerLine(32, {{1, "H\xf8rsholm"}}) << true << QStringLiteral(u"H\u00f8rsholm")
            << QStringLiteral("f20") << QStringLiteral("f31.csv");
        QTest::newRow("NUL ends the line after field 31")
            << QByteArray(headerLine(32) + QByteArray("\0;x;y", 5)) << true << QStringLiteral("f1")
            << QStringLiteral("f20") << QStringLiteral("f31.csv");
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
        writeFile(vesk(QStringLiteral("Cup/Competition.csv")), file);

        CVeskResultReader reader;
        reader.m_compFile = vesk(QStringLiteral("Cup/Competition.csv"));
        WarningLog log;
        QCOMPARE(reader.ReadComp(), ok);
        QCOMPARE(reader.m_compTitle, title);
        QCOMPARE(reader.m_compSubtitle, subtitle);
        QCOMPARE(reader.m_splitsFile, splitsFile);
        QCOMPARE(log.lines().size(), 1);
        QVERIFY(log.lines().first().startsWith(QLatin1String("Competition Data is \"")));
    }

    void readCompWarningShowsTheLine()
    {
        writeFile(vesk(QStringLiteral("Cup/Competition.csv")), "a;\"b\";c\r\nnext\r\n");
        writeFile(vesk(QStringLiteral("Empty/Competition.csv")), {});
        CVeskResultReader reader;
        WarningLog log;
        reader.m_compFile = vesk(QStringLiteral("Cup/Competition.csv"));
        QVERIFY(!reader.ReadComp());
        reader.m_compFile = vesk(QStringLiteral("Empty/Competition.csv"));
        QVERIFY(!reader.ReadComp());
        reader.m_compFile = vesk(QStringLiteral("Missing/Competition.csv"));
        QVERIFY(!reader.ReadComp());
        QCOMPARE(log.lines(), QStringList({QStringLiteral("Competition Data is \"a;\\\"b\\\";c\""),
                                           QStringLiteral("Competition Data is \"\"")}));
    }

    void readSplits_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QStringList>("lines");

        QTest::newRow("CR LF") << QByteArray("H\r\nA;1\r\nB;2\r\n")
                               << QStringList{"H\n", "A;1\n", "B;2\n"};
        QTest::newRow("LF") << QByteArray("H\nA;1\n") << QStringList{"H\n", "A;1\n"};
        QTest::newRow("last line without line end")
            << QByteArray("H\r\nA;1") << QStringList{"H\n", "A;1"};
        QTest::newRow("empty line kept")
            << QByteArray("H\r\nA\r\n\r\nB\r\n") << QStringList{"H\n", "A\n", "\n", "B\n"};
        QTest::newRow("NUL ends its line")
            << QByteArray("H\r\nA\0B\r\nC\r\n", 11) << QStringList{"H\n", "A", "C\n"};
        QTest::newRow("Latin-1 byte")
            << QByteArray("H\r\nS\xe9"
                          "bastien;M\xfcller\r\n")
            << QStringList{"H\n", QStringLiteral(u"S\u00e9bastien;M\u00fcller\n")};
        QTest::newRow("header only") << QByteArray("H\r\n") << QStringList{"H\n"};
        QTest::newRow("empty file") << QByteArray() << QStringList();
    }

    void readSplits()
    {
        QFETCH(QByteArray, file);
        QFETCH(QStringList, lines);
        writeFile(exported(QStringLiteral("s.csv")), file);

        CVeskResultReader reader;
        reader.m_splitsFile = QStringLiteral("s.csv");
        reader.m_splitLines = QStringList{QStringLiteral("from before")};
        WarningLog log;
        QVERIFY(reader.ReadSplits());
        QCOMPARE(reader.m_splitLines, lines);
        QCOMPARE(log.lines(),
                 QStringList(QStringLiteral("Splits file is  \"%1\"").arg(exported("s.csv"))));
    }

    void readSplitsWithoutTheFile()
    {
        CVeskResultReader reader;
        reader.m_splitsFile = QStringLiteral("s.csv");
        reader.m_splitLines = QStringList{QStringLiteral("from before")};
        WarningLog log;
        QVERIFY(!reader.ReadSplits());
        QCOMPARE(reader.m_splitLines, QStringList{QStringLiteral("from before")});
        QCOMPARE(log.lines(), QStringList(QStringLiteral("Failed to open splits file  \"s.csv\" "
                                                         "aka  \"%1\"")
                                              .arg(exported("s.csv"))));
        QCOMPARE(reader.problem().kind, ReportProblem::Kind::SplitsFileMissing);
        QCOMPARE(reader.problem().file, exported("s.csv"));
    }

    // The name comes from the competition header and the temporary folder is
    // shared: it must not lead the reader to a file outside that folder.
    void readSplitsOutsideTheTemporaryFolder_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("ok");

        QTest::newRow("climbs out") << QStringLiteral("../secret.csv") << false;
        QTest::newRow("climbs out deeper") << QStringLiteral("sub/../../secret.csv") << false;
        QTest::newRow("absolute") << QStringLiteral("%1/secret.csv") << false;
        QTest::newRow("link to a file outside") << QStringLiteral("link.csv") << false;
        QTest::newRow("inside a linked folder")
            << QStringLiteral("linkedfolder/secret.csv") << false;
        QTest::newRow("sub-folder inside") << QStringLiteral("sub/s.csv") << true;
    }

    void readSplitsOutsideTheTemporaryFolder()
    {
        QFETCH(QString, name);
        QFETCH(bool, ok);
        const QString outside = m_scratch->path();
        writeFile(outside + QStringLiteral("/secret.csv"), "secret\r\n");
        writeFile(exported(QStringLiteral("sub/s.csv")), "inside\r\n");
        QVERIFY(QFile::link(outside + QStringLiteral("/secret.csv"), exported("link.csv")));
        QVERIFY(QFile::link(outside, exported("linkedfolder")));

        CVeskResultReader reader;
        reader.m_splitsFile = name.contains(QLatin1String("%1")) ? name.arg(outside) : name;
        WarningLog log;
        QCOMPARE(reader.ReadSplits(), ok);
        QCOMPARE(log.lines().size(), 1);
        if (ok) {
            QCOMPARE(reader.m_splitLines, QStringList{"inside\n"});
            return;
        }
        QCOMPARE(reader.m_splitLines, QStringList());
        const QString refusal = QStringLiteral("Refusing splits file \"%1\" aka \"%2\": ")
                                    .arg(reader.m_splitsFile, exported(reader.m_splitsFile));
        QVERIFY2(log.lines().first().startsWith(refusal), qPrintable(log.lines().first()));
    }

    void processData_data()
    {
        QTest::addColumn<bool>("narrow");
        QTest::addColumn<QStringList>("splitLines");
        const QString line =
            QStringLiteral("1;2;3;Holm;Anna Lise;5;6;7;8;9;10;41:02;0;13;14;HOK;16;"
                           "17;W21E;19;;;;W21E;Normal;25;26;27;28;29;30;31;32;33;"
                           "34;35;36;37;38;39;40;41;42;1\r\n");
        QTest::newRow("narrow") << true << QStringList{"header\n", line};
        QTest::newRow("wide") << false << QStringList{"header\n", line};
        QTest::newRow("wide, no competitors") << false << QStringList{"header\n"};
    }

    void processData()
    {
        QFETCH(bool, narrow);
        QFETCH(QStringList, splitLines);
        CVeskResultReader reader;
        reader.m_splitLines = splitLines;
        reader.m_compTitle = QStringLiteral("Title");
        reader.m_compSubtitle = QStringLiteral("Subtitle");
        reader.m_reportLines = QStringList{QStringLiteral("from before")};
        QVERIFY(reader.ProcessData(narrow));

        CSiDataProcessor processor(nullptr, splitLines, QStringLiteral("Title"),
                                   QStringLiteral("Subtitle"));
        QCOMPARE(reader.m_reportLines,
                 narrow ? processor.MakeNarrowReport() : processor.MakeWideReport());
    }

    void writeData_data()
    {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QByteArray>("file");

        QTest::newRow("one line feed after each")
            << QStringList{"a", "b", "c"} << QByteArray("a\nb\nc\n");
        QTest::newRow("line feed inside an element")
            << QStringList{"a\n", "b"} << QByteArray("a\n\nb\n");
        QTest::newRow("nothing to write") << QStringList() << QByteArray();
    }

    void writeData()
    {
        QFETCH(QStringList, lines);
        QFETCH(QByteArray, file);
        const QString report = temp(QStringLiteral("VeskPrinter.html"));
        writeFile(report, QByteArray(1000, 'x'));

        CVeskResultReader reader;
        reader.m_reportLines = lines;
        WarningLog log;
        QVERIFY(reader.WriteData());
        QCOMPARE(readFile(report), file);
        QCOMPARE(reader.m_url, QUrl::fromLocalFile(report));
        QCOMPARE(log.lines(), QStringList(QStringLiteral("File name is \"%1\" url is QUrl(\"%2\")")
                                              .arg(report, reader.m_url.toString())));
        QCOMPARE(QDir(m_temp).entryList(QDir::Files | QDir::Hidden),
                 QStringList{QStringLiteral("VeskPrinter.html")});
    }

    // A report that cannot be written fails the step and leaves whatever
    // stands at the report's name as it was.
    void writeDataFails_data()
    {
        QTest::addColumn<QString>("obstacle");
        QTest::addColumn<QString>("warning");

        QTest::newRow("a folder at the report's name")
            << QStringLiteral("folder") << QStringLiteral("error opening output file");
        QTest::newRow("link at the report's name")
            << QStringLiteral("link") << QStringLiteral("Refusing output file \"%1\": ");
    }

    void writeDataFails()
    {
        QFETCH(QString, obstacle);
        QFETCH(QString, warning);
        const QString outside = m_scratch->filePath(QStringLiteral("elsewhere.html"));
        writeFile(outside, "keep me");
        if (obstacle == QLatin1String("folder"))
            QVERIFY(QDir().mkpath(temp(QStringLiteral("VeskPrinter.html"))));
        if (obstacle == QLatin1String("link"))
            QVERIFY(QFile::link(outside, temp(QStringLiteral("VeskPrinter.html"))));

        CVeskResultReader reader;
        reader.m_reportLines = QStringList{QStringLiteral("new")};
        WarningLog log;
        QVERIFY(!reader.WriteData());
        QCOMPARE(reader.m_url, QUrl::fromLocalFile(temp(QStringLiteral("VeskPrinter.html"))));
        QCOMPARE(log.lines().size(), 2);
        const QString expected = warning.arg(temp(QStringLiteral("VeskPrinter.html")));
        QVERIFY2(log.lines().at(1).startsWith(expected), qPrintable(log.lines().at(1)));
        QCOMPARE(readFile(outside), QByteArray("keep me"));
        const QFileInfo stillThere(temp(QStringLiteral("VeskPrinter.html")));
        QVERIFY(stillThere.isDir() || stillThere.isSymLink());
    }

    // Qt names no temporary folder when $TMPDIR names a missing one; nothing
    // may then be read or written relative to the working folder instead.
    void runWithoutTemporaryFolder()
    {
        copyEvent();
        QVERIFY(QDir(m_temp).removeRecursively());
        const QString workingFolder = m_scratch->filePath(QStringLiteral("cwd"));
        QVERIFY(QDir().mkpath(workingFolder));
        writeFile(workingFolder + QStringLiteral("/springcup.csv"), "H\r\n");
        const QString previousWorkingFolder = QDir::currentPath();
        QVERIFY(QDir::setCurrent(workingFolder));

        CVeskResultReader reader;
        WarningLog log;
        QVERIFY(!reader.CreateReport(false));
        reader.m_splitsFile = QStringLiteral("springcup.csv");
        QVERIFY(!reader.ReadSplits());
        reader.m_reportLines = QStringList{QStringLiteral("new")};
        QVERIFY(!reader.WriteData());
        QVERIFY(QDir::setCurrent(previousWorkingFolder));

        const QString missing = QStringLiteral("The temporary folder does not exist");
        QCOMPARE(log.lines().mid(1),
                 QStringList({missing, QStringLiteral("ReadData failed"), missing, missing}));
        QCOMPARE(reader.m_splitLines, QStringList());
        QCOMPARE(QDir(workingFolder).entryList(QDir::Files | QDir::Hidden),
                 QStringList{QStringLiteral("springcup.csv")});
    }

    void createReportStopsAtTheFirstFailure_data()
    {
        QTest::addColumn<QString>("broken");
        QTest::addColumn<QStringList>("warnings");

        const QString folder = QStringLiteral("Spring Cup 2024");
        QTest::newRow("no index file")
            << QStringLiteral("Vesk.csv") << QStringList{QStringLiteral("GetVeskComp failed")};
        QTest::newRow("no header file") << QString(folder + QStringLiteral("/Competition.csv"))
                                        << QStringList{QStringLiteral("ReadComp failed")};
        QTest::newRow("no upload archive")
            << QStringLiteral("upload.zip")
            << QStringList{QStringLiteral("UnZip::openArchive failed (8)"),
                           QStringLiteral("ReadData failed")};
        QTest::newRow("no splits file in the archive")
            << QStringLiteral("empty archive")
            << QStringList{QStringLiteral("Failed to open splits file  \"springcup.csv\" aka  "
                                          "\"%1/VeskPrinter-export/springcup.csv\""),
                           QStringLiteral("ReadData failed")};
    }

    // A failed run writes no report, keeps the previous one and changes
    // nothing under the results program's folder.
    void createReportStopsAtTheFirstFailure()
    {
        QFETCH(QString, broken);
        QFETCH(QStringList, warnings);
        copyEvent();
        if (broken == QLatin1String("empty archive"))
            writeFile(vesk(QStringLiteral("upload.zip")), EmptyArchive);
        else
            QVERIFY(QFile::remove(vesk(broken)));
        writeFile(temp(QStringLiteral("VeskPrinter.html")), "previous report");
        const auto before = snapshot(m_home);

        CVeskResultReader reader;
        WarningLog log;
        QVERIFY(!reader.CreateReport(false));
        QStringList lines = log.lines();
        lines.removeIf([](const QString &line) {
            return line.startsWith(QLatin1String("Competition Data is"));
        });
        for (QString &warning : warnings)
            warning = warning.arg(m_temp);
        QCOMPARE(lines, warnings);
        QCOMPARE(reader.m_url, QUrl());
        QCOMPARE(reader.m_reportLines, QStringList());
        QCOMPARE(readFile(temp(QStringLiteral("VeskPrinter.html"))), QByteArray("previous report"));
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
        writeFile(exported(QStringLiteral("springcup.csv")), "an older, longer export\r\n");
        const auto before = snapshot(m_home);

        CVeskResultReader reader;
        WarningLog log;
        QVERIFY(reader.CreateReport(narrow));
        const QString report = temp(QStringLiteral("VeskPrinter.html"));
        QCOMPARE(reader.m_url, QUrl::fromLocalFile(report));
        QCOMPARE(
            log.lines(),
            QStringList({QStringLiteral("Competition Data is \"%1\"")
                             .arg(QStringLiteral(
                                 u"3;\\\"Lakeside Spring Cup 2024\\\";\\\"14.04.2024\\\";"
                                 u"\\\"Hj\u00F8rring OK\\\";\\\"Long distance\\\";;;;;;1;;;;;;;;;;"
                                 u"\\\"Middle distance, H\u00F8rsholm Forest\\\";;;;;60;;;;;;"
                                 u"springcup;;\\\"Provisional\\\";;")),
                         QStringLiteral("Splits file is  \"%1\"").arg(exported("springcup.csv")),
                         QStringLiteral("File name is \"%1\" url is QUrl(\"%2\")")
                             .arg(report, reader.m_url.toString())}));
        QCOMPARE(snapshot(m_home), before);

        const QString expectedPath = m_eventData + QLatin1Char('/') + expected;
        if (qEnvironmentVariableIsSet("VESK_WRITE_EXPECTED"))
            writeFile(expectedPath, readFile(report));
        QCOMPARE(readFile(report), readFile(expectedPath));

        // A second run rewrites the same bytes.
        CVeskResultReader again;
        QVERIFY(again.CreateReport(narrow));
        QCOMPARE(readFile(report), readFile(expectedPath));
    }
};

QTEST_GUILESS_MAIN(TestVeskResultReader)
#include "tst_veskresultreader.moc"
