// The upload archive changing under a run: the results program rewrites it
// whenever results come in, so it may change between the moment the reader
// opens it and the moment it extracts it.

#include "unzip.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QString ArchivesFolder = QStringLiteral(VESK_TEST_ARCHIVES);
const QString SplitsName = QStringLiteral("Splits.csv");
const QByteArray PreviousSplits = "previous good file\r\n";
// How the splits file of every good fixture archive starts.
const QByteArray ExtractedSplitsStart = "Splits.csv;line 0;";

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Writes in place: the file keeps its identity, as when a program opens the
// archive for writing and rewrites it.
bool overwrite(const QString &path, const QByteArray &data)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(data) == data.size();
}

// Replaces the file by a new one under the same name, as a program does that
// writes a temporary file and renames it into place.
bool replace(const QString &path, const QByteArray &data)
{
    const QString partial = path + QStringLiteral(".partial");
    return overwrite(partial, data) && QFile::remove(path) && QFile::rename(partial, path);
}

} // namespace

class TestRunFaults : public QObject
{
    Q_OBJECT

private slots:
    void archiveChangedBetweenOpenAndExtract_data();
    void archiveChangedBetweenOpenAndExtract();
};

void TestRunFaults::archiveChangedBetweenOpenAndExtract_data()
{
    QTest::addColumn<QString>("opened");
    QTest::addColumn<QString>("change");
    QTest::addColumn<int>("expectedCode");

    // The directory was read from the old bytes; what is read next no longer
    // matches it.
    QTest::newRow("emptied in place")
        << QStringLiteral("deflate.zip") << QStringLiteral("empty") << int(UnZip::ReadFailed);
    QTest::newRow("cut in place inside the data")
        << QStringLiteral("deflate.zip") << QStringLiteral("cut") << int(UnZip::ReadFailed);
    QTest::newRow("rewritten in place, other layout")
        << QStringLiteral("deflate.zip") << QStringLiteral("rewrite")
        << int(UnZip::HeaderConsistencyError);
    QTest::newRow("rewritten in place, same layout, other data")
        << QStringLiteral("stored.zip") << QStringLiteral("alter") << int(UnZip::Corrupted);
    // A new file under the old name: the open archive is still the old one,
    // read whole and consistent.
    QTest::newRow("replaced by a new file")
        << QStringLiteral("deflate.zip") << QStringLiteral("replace") << int(UnZip::Ok);
}

void TestRunFaults::archiveChangedBetweenOpenAndExtract()
{
    QFETCH(QString, opened);
    QFETCH(QString, change);
    QFETCH(int, expectedCode);

    QTemporaryDir scratch;
    QVERIFY(scratch.isValid());
    const QString archivePath = scratch.filePath(QStringLiteral("upload.zip"));
    const QString destination = scratch.filePath(QStringLiteral("tmp"));
    const QString splitsPath = destination + QLatin1Char('/') + SplitsName;
    QVERIFY(QDir().mkpath(destination));
    QVERIFY(overwrite(splitsPath, PreviousSplits));

    const QByteArray original = readAll(ArchivesFolder + QLatin1Char('/') + opened);
    const QByteArray stored = readAll(ArchivesFolder + QStringLiteral("/stored.zip"));
    const QByteArray empty = readAll(ArchivesFolder + QStringLiteral("/empty.zip"));
    QVERIFY(!original.isEmpty() && !stored.isEmpty() && !empty.isEmpty());
    QVERIFY(overwrite(archivePath, original));

    {
        UnZip unzip;
        QCOMPARE(unzip.openArchive(archivePath), int(UnZip::Ok));
        if (change == QLatin1String("empty"))
            QVERIFY(QFile::resize(archivePath, 0));
        else if (change == QLatin1String("cut"))
            QVERIFY(QFile::resize(archivePath, original.size() / 3));
        else if (change == QLatin1String("rewrite"))
            QVERIFY(overwrite(archivePath, stored));
        else if (change == QLatin1String("alter"))
            QVERIFY(overwrite(archivePath, QByteArray(original).replace("line 7", "line 8")));
        else
            QVERIFY(replace(archivePath, empty));

        QCOMPARE(unzip.extractAll(destination, UnZip::ExtractPaths), expectedCode);
    }
    if (expectedCode == UnZip::Ok) {
        // Extracted from the archive as it was opened, not from its successor.
        QVERIFY(readAll(splitsPath) != PreviousSplits);
        QVERIFY(readAll(splitsPath).startsWith(ExtractedSplitsStart));
    } else {
        QCOMPARE(readAll(splitsPath), PreviousSplits);
    }
    QCOMPARE(QDir(destination).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             QStringList{SplitsName});

    // The next run, on the archive as it now is whole again, succeeds.
    QVERIFY(replace(archivePath, original));
    UnZip nextRun;
    QCOMPARE(nextRun.openArchive(archivePath), int(UnZip::Ok));
    QCOMPARE(nextRun.extractAll(destination, UnZip::ExtractPaths), int(UnZip::Ok));
    QVERIFY(readAll(splitsPath).startsWith(ExtractedSplitsStart));
}

QTEST_GUILESS_MAIN(TestRunFaults)
#include "tst_runfaults.moc"
