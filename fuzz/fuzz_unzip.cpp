// Extracts arbitrary bytes as an archive into a scratch folder and aborts if
// anything appears beside that folder, any link appears inside it, or what
// was written there goes beyond the reader's bounds.

#include "unzip.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>

namespace {

// root/archive.zip is the input; root/parent/dest the destination, so the
// parent must hold nothing but dest afterwards.
struct Scratch
{
    QTemporaryDir root;
    QString archive = root.filePath(QStringLiteral("archive.zip"));
    QString parent = root.filePath(QStringLiteral("parent"));
    QString destination = parent + QStringLiteral("/dest");
};

void dropMessages(QtMsgType, const QMessageLogContext &, const QString &) {}

void check(bool condition)
{
    if (!condition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const Scratch scratch;
    static const bool quiet = (qInstallMessageHandler(dropMessages), true);
    Q_UNUSED(quiet);

    {
        QFile file(scratch.archive);
        check(file.open(QIODevice::WriteOnly) &&
              file.write(reinterpret_cast<const char *>(data), qint64(size)) == qint64(size));
    }
    QDir().mkpath(scratch.destination);
    {
        UnZip unzip;
        if (unzip.openArchive(scratch.archive) == UnZip::Ok)
            unzip.extractAll(scratch.destination, UnZip::ExtractPaths);
    }

    const auto everything = QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot;
    check(QDir(scratch.parent).entryList(everything) == QStringList{QStringLiteral("dest")});
    check(QDir(scratch.root.path()).entryList(everything) ==
          (QStringList{QStringLiteral("archive.zip"), QStringLiteral("parent")}));
    const QDir destination(scratch.destination);
    int files = 0;
    qint64 total = 0;
    QDirIterator it(scratch.destination, everything, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        check(!info.isSymbolicLink());
        const QString name = destination.relativeFilePath(info.filePath());
        check(name.count(QLatin1Char('/')) < UnZip::MaxPathDepth);
        if (info.isDir())
            continue;
        ++files;
        total += info.size();
        check(info.size() <= UnZip::MaxEntrySize);
        check(info.size() <= UnZip::RatioJudgedAbove ||
              info.size() <= UnZip::MaxRatio * qint64(size));
    }
    check(files <= UnZip::MaxEntries);
    check(total <= UnZip::MaxTotalSize);

    if (!QDir(scratch.destination).isEmpty())
        QDir(scratch.destination).removeRecursively();
    return 0;
}
