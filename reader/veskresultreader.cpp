#include "veskresultreader.h"

#include "extractarchive.h"
#include "safepath.h"
#include "sidataprocessor.h"
#include "veskpaths.h"

#include <QDebug>
#include <QFile>
#include <QSaveFile>

namespace {

namespace Warning {
constexpr char GetVeskCompFailed[] = "GetVeskComp failed";
constexpr char ReadCompFailed[] = "ReadComp failed";
constexpr char ReadDataFailed[] = "ReadData failed";
constexpr char ProcessDataFailed[] = "ProcessData failed";
constexpr char WriteDataFailed[] = "WriteData failed";
constexpr char CompetitionDataIs[] = "Competition Data is";
constexpr char SplitsFileIs[] = "Splits file is ";
constexpr char FailedToOpenSplitsFile[] = "Failed to open splits file ";
constexpr char Aka[] = "aka ";
constexpr char RefusingSplitsFile[] = "Refusing splits file ";
constexpr char FileNameIs[] = "File name is";
constexpr char UrlIs[] = "url is";
constexpr char ErrorOpeningOutputFile[] = "error opening output file";
constexpr char RefusingOutputFile[] = "Refusing output file ";
constexpr char ErrorWritingOutputFile[] = "error writing output file ";
constexpr char NoTemporaryFolder[] = "The temporary folder does not exist";
} // namespace Warning

// The index file's first line: the current competition's folder, then more.
constexpr QChar IndexSeparator = QLatin1Char(',');
constexpr int CompetitionFolderField = 0;

// The competition header's first line.
constexpr QChar HeaderSeparator = QLatin1Char(';');
constexpr int TitleField = 1;
constexpr int SubtitleField = 20;
constexpr int SplitsNameField = 31;
constexpr int HeaderFieldCount = 32;
constexpr QLatin1String SplitsFileSuffix(".csv");

constexpr QChar Quote = QLatin1Char('"');

bool fail(const char *warning)
{
    qWarning("%s", warning);
    return false;
}

// Qt names no temporary folder when the configured one does not exist; a
// path built on the empty name would lead into the working folder instead.
QString existingTempFolder()
{
    const QString folder = VeskPaths::TempFolder();
    if (folder.isEmpty())
        qWarning("%s", Warning::NoTemporaryFolder);
    return folder;
}

// The results program writes single-byte text: each byte is the Latin-1
// character of its code, a NUL ends the line as in a C string, and a CR LF
// line end counts as one line feed whatever the platform's text mode does.
QString lineText(const QByteArray &bytes)
{
    const qsizetype nul = bytes.indexOf('\0');
    QString text = QString::fromLatin1(nul < 0 ? bytes : bytes.left(nul));
    if (text.endsWith(QLatin1String("\r\n"))) {
        text.chop(2);
        text += QLatin1Char('\n');
    }
    return text;
}

// Only the first line of the index and header files counts; a line end or
// stray CR in it is no part of any field.
QString firstLineWithoutLineEnds(QFile &file)
{
    QString line = lineText(file.readLine());
    line.remove(QLatin1Char('\r'));
    line.remove(QLatin1Char('\n'));
    return line;
}

} // namespace

CVeskResultReader::CVeskResultReader(QObject *parent) : QObject(parent) {}

CVeskResultReader::~CVeskResultReader() = default;

bool CVeskResultReader::CreateReport(bool narrow)
{
    if (!GetVeskComp())
        return fail(Warning::GetVeskCompFailed);
    if (!ReadComp())
        return fail(Warning::ReadCompFailed);
    if (!ReadData())
        return fail(Warning::ReadDataFailed);
    if (!ProcessData(narrow))
        return fail(Warning::ProcessDataFailed);
    if (!WriteData())
        return fail(Warning::WriteDataFailed);
    return true;
}

bool CVeskResultReader::GetVeskComp()
{
    m_indexFile = VeskPaths::IndexFile();
    m_zipFile = VeskPaths::UploadArchive();
    return ReadIndex();
}

bool CVeskResultReader::ReadIndex()
{
    QFile file(m_indexFile);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    const QStringList fields =
        firstLineWithoutLineEnds(file).split(IndexSeparator, Qt::KeepEmptyParts);
    m_compFile = VeskPaths::CompetitionFile(fields.at(CompetitionFolderField));
    return true;
}

bool CVeskResultReader::ReadComp()
{
    QFile file(m_compFile);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    const QString line = firstLineWithoutLineEnds(file);
    qWarning() << Warning::CompetitionDataIs << line;

    const QStringList fields = line.split(HeaderSeparator, Qt::KeepEmptyParts);
    if (fields.size() < HeaderFieldCount)
        return false;
    m_compTitle = QString(fields.at(TitleField)).remove(Quote);
    m_compSubtitle = QString(fields.at(SubtitleField)).remove(Quote);
    m_splitsFile = fields.at(SplitsNameField) + SplitsFileSuffix;
    return true;
}

bool CVeskResultReader::ReadData()
{
    const QString tempFolder = existingTempFolder();
    if (tempFolder.isEmpty() || !ExtractArchive(m_zipFile, tempFolder))
        return false;
    return ReadSplits();
}

bool CVeskResultReader::ReadSplits()
{
    const QString tempFolder = existingTempFolder();
    if (tempFolder.isEmpty())
        return false;
    const QString path = VeskPaths::InTempFolder(m_splitsFile);

    // The name comes from the competition header and the temporary folder is
    // shared with every local user: read nothing that a "..", an absolute
    // name or a planted link would lead out of it.
    QString reason;
    const QString checkedPath = SafeTargetPath(tempFolder, m_splitsFile, &reason);
    if (checkedPath.isEmpty()) {
        qWarning().nospace() << Warning::RefusingSplitsFile << m_splitsFile << ' ' << Warning::Aka
                             << path << ": " << qUtf8Printable(reason);
        return false;
    }

    QFile file(checkedPath);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        qWarning() << Warning::FailedToOpenSplitsFile << m_splitsFile << Warning::Aka << path;
        return false;
    }
    QStringList lines;
    while (!file.atEnd())
        lines.append(lineText(file.readLine()));
    m_splitLines = lines;
    qWarning() << Warning::SplitsFileIs << path;
    return true;
}

bool CVeskResultReader::ProcessData(bool narrow)
{
    CSiDataProcessor processor(this, m_splitLines, m_compTitle, m_compSubtitle);
    m_reportLines = narrow ? processor.MakeNarrowReport() : processor.MakeWideReport();
    m_sections = processor.sections();
    return true;
}

bool CVeskResultReader::WriteData()
{
    const QString tempFolder = existingTempFolder();
    if (tempFolder.isEmpty())
        return false;
    const QString fileName = VeskPaths::InTempFolder(VeskPaths::ReportFileName);
    m_url = QUrl::fromLocalFile(fileName);
    qWarning() << Warning::FileNameIs << fileName << Warning::UrlIs << m_url;

    QString reason;
    const QString checkedPath = SafeTargetPath(tempFolder, VeskPaths::ReportFileName, &reason);
    if (checkedPath.isEmpty()) {
        qWarning().nospace() << Warning::RefusingOutputFile << fileName << ": "
                             << qUtf8Printable(reason);
        return false;
    }

    // Written beside the old report and renamed over it only when complete,
    // so a failed run leaves the previous report as it was.
    QSaveFile file(checkedPath);
    // Unbuffered, so that a full disk shows as a short write; flushed by
    // commit(), a cut-short file can be kept as if it were whole.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text | QIODevice::Unbuffered)) {
        qWarning() << Warning::ErrorOpeningOutputFile;
        return false;
    }
    // The document is pure ASCII: every text from the competition files is
    // escaped on its way into the markup.
    QByteArray document;
    for (const QString &line : std::as_const(m_reportLines)) {
        document += line.toUtf8();
        document += '\n';
    }
    if (file.write(document) != document.size() || !file.commit()) {
        qWarning().nospace() << Warning::ErrorWritingOutputFile << fileName << ": "
                             << qUtf8Printable(file.errorString());
        return false;
    }
    return true;
}
