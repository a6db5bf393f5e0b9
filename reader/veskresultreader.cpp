#include "veskresultreader.h"

#include "extractarchive.h"
#include "inputfile.h"
#include "reportmarkup.h"
#include "safepath.h"
#include "sidataprocessor.h"
#include "veskpaths.h"
#include "warningquote.h"
#include "workfolder.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>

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
constexpr char Refusing[] = "Refusing ";
constexpr char CannotEmptyFolder[] = "Cannot empty folder ";
constexpr char SkippedLine[] = "Skipped line ";
constexpr char SkippedMoreLines[] = "Skipped ";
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

// Skipped splits lines named one by one in a run; the rest are counted.
constexpr int NamedSkippedLines = 20;

bool fail(const char *warning)
{
    qWarning("%s", warning);
    return false;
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
QString withoutLineEnds(const QByteArray &bytes)
{
    QString line = lineText(bytes);
    line.remove(QLatin1Char('\r'));
    line.remove(QLatin1Char('\n'));
    return line;
}

QString firstLineTooLong()
{
    return QStringLiteral("its first line is longer than %1").arg(boundText(InputBound::LineBytes));
}

} // namespace

CVeskResultReader::CVeskResultReader(QObject *parent) : QObject(parent) {}

CVeskResultReader::~CVeskResultReader() = default;

bool CVeskResultReader::CreateReport(bool narrow)
{
    m_problem = {};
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
    m_indexFile = VeskPaths::indexFile();
    m_zipFile = VeskPaths::uploadArchive();
    return ReadIndex();
}

bool CVeskResultReader::ReadIndex()
{
    QFile file;
    QString reason;
    switch (
        openInputFile(file, m_indexFile, InputBound::IndexFileBytes, LinkRule::Follow, &reason)) {
    case InputOpen::Opened:
        break;
    case InputOpen::CannotOpen:
        if (!QFileInfo::exists(VeskPaths::veskFolder()))
            return setProblem(ReportProblem::Kind::NoVeskFolder, VeskPaths::veskFolder(),
                              QStringLiteral("there is no such folder"));
        return setProblem(ReportProblem::Kind::NoCompetition, m_indexFile, reason);
    case InputOpen::Refused:
        qWarning().nospace() << Warning::Refusing << m_indexFile << ": " << qUtf8Printable(reason);
        return setProblem(ReportProblem::Kind::InputRefused, m_indexFile, reason);
    }
    QByteArray bytes;
    if (!readBoundedLine(file, InputBound::LineBytes, &bytes)) {
        qWarning().nospace() << Warning::Refusing << m_indexFile << ": "
                             << qUtf8Printable(firstLineTooLong());
        return setProblem(ReportProblem::Kind::InputRefused, m_indexFile, firstLineTooLong());
    }
    const QStringList fields = withoutLineEnds(bytes).split(IndexSeparator, Qt::KeepEmptyParts);
    m_compFolder = fields.at(CompetitionFolderField);
    m_compFile = VeskPaths::competitionFile(m_compFolder);
    return true;
}

bool CVeskResultReader::ReadComp()
{
    QFile file;
    QString reason;
    switch (openInputFile(file, m_compFile, InputBound::CompetitionFileBytes, LinkRule::Follow,
                          &reason)) {
    case InputOpen::Opened:
        break;
    case InputOpen::CannotOpen: {
        const QString folder = QFileInfo(m_compFile).absolutePath();
        if (m_compFolder.isEmpty() || !QFileInfo(folder).isDir())
            return setProblem(ReportProblem::Kind::NoCompetition, folder,
                              QStringLiteral("the index file names no folder that exists"));
        return setProblem(ReportProblem::Kind::CompetitionFileUnreadable, m_compFile, reason);
    }
    case InputOpen::Refused:
        qWarning().nospace() << Warning::Refusing << m_compFile << ": " << qUtf8Printable(reason);
        return setProblem(ReportProblem::Kind::InputRefused, m_compFile, reason);
    }
    QByteArray bytes;
    if (!readBoundedLine(file, InputBound::LineBytes, &bytes)) {
        qWarning().nospace() << Warning::Refusing << m_compFile << ": "
                             << qUtf8Printable(firstLineTooLong());
        return setProblem(ReportProblem::Kind::InputRefused, m_compFile, firstLineTooLong());
    }
    const QString line = withoutLineEnds(bytes);
    qWarning() << Warning::CompetitionDataIs << quoteForWarning(line);

    const QStringList fields = line.split(HeaderSeparator, Qt::KeepEmptyParts);
    if (fields.size() < HeaderFieldCount)
        return setProblem(ReportProblem::Kind::CompetitionFileInvalid, m_compFile,
                          QStringLiteral("its first line has %1 fields, %2 needed")
                              .arg(fields.size())
                              .arg(HeaderFieldCount));
    m_compTitle = QString(fields.at(TitleField)).remove(Quote);
    m_compSubtitle = QString(fields.at(SubtitleField)).remove(Quote);
    m_splitsFile = fields.at(SplitsNameField) + SplitsFileSuffix;
    return true;
}

bool CVeskResultReader::ReadData()
{
    const QString workFolder = checkedWorkFolder();
    if (workFolder.isEmpty() || !archiveIsReadable())
        return false;
    const QString folder = VeskPaths::join(workFolder, VeskPaths::ExportFolderName);
    if (!emptyExportFolder(folder))
        return false;
    if (!ExtractArchive(m_zipFile, folder)) {
        if (!QFileInfo::exists(m_zipFile))
            return setProblem(ReportProblem::Kind::ArchiveMissing, m_zipFile,
                              QStringLiteral("there is no such file"));
        return setProblem(ReportProblem::Kind::ArchiveBroken, m_zipFile,
                          QStringLiteral("it cannot be read or extracted"));
    }
    return ReadSplits();
}

bool CVeskResultReader::ReadSplits()
{
    const QString folder = exportFolder();
    if (folder.isEmpty())
        return false;
    const QString path = VeskPaths::join(folder, m_splitsFile);

    // The name comes from the competition header: read nothing that a "..",
    // an absolute name or a link would lead out of the folder.
    QString reason;
    const QString checkedPath = safeTargetPath(folder, m_splitsFile, &reason);
    QFile file;
    const InputOpen opened = checkedPath.isEmpty()
                                 ? InputOpen::Refused
                                 : openInputFile(file, checkedPath, InputBound::SplitsFileBytes,
                                                 LinkRule::Refuse, &reason);
    if (opened == InputOpen::CannotOpen) {
        qWarning() << Warning::FailedToOpenSplitsFile << quoteForWarning(m_splitsFile)
                   << Warning::Aka << quoteForWarning(path);
        return setProblem(ReportProblem::Kind::SplitsFileMissing, path, reason);
    }
    const auto refuse = [&](const QString &why) {
        qWarning().nospace() << Warning::RefusingSplitsFile << quoteForWarning(m_splitsFile) << ' '
                             << Warning::Aka << quoteForWarning(path) << ": "
                             << qUtf8Printable(why);
        return setProblem(ReportProblem::Kind::InputRefused, path, why);
    };
    if (opened == InputOpen::Refused)
        return refuse(reason);

    QStringList lines;
    QVector<int> cutAtNul;
    qint64 bytesRead = 0;
    QByteArray bytes;
    while (!file.atEnd()) {
        if (!readBoundedLine(file, InputBound::LineBytes, &bytes))
            return refuse(QStringLiteral("line %1 is longer than %2")
                              .arg(lines.size() + 1)
                              .arg(boundText(InputBound::LineBytes)));
        // The size was checked at the open; a file still being written may
        // grow past it.
        bytesRead += bytes.size();
        if (bytesRead > InputBound::SplitsFileBytes)
            return refuse(QStringLiteral("it grew past the bound of %1 while being read")
                              .arg(boundText(InputBound::SplitsFileBytes)));
        if (bytes.contains('\0'))
            cutAtNul.append(int(lines.size() + 1));
        lines.append(lineText(bytes));
    }
    m_splitLines = lines;
    m_linesCutAtNul = cutAtNul;
    m_splitsPath = path;
    qWarning() << Warning::SplitsFileIs << path;
    return true;
}

bool CVeskResultReader::ProcessData(bool narrow)
{
    CSiDataProcessor processor(this, m_splitLines, m_compTitle, m_compSubtitle);
    m_reportLines = narrow ? processor.MakeNarrowReport() : processor.MakeWideReport();
    m_sections = processor.sections();
    warnAboutSkippedLines(processor.skippedLines());
    return true;
}

bool CVeskResultReader::WriteData()
{
    const QString workFolder = checkedWorkFolder();
    if (workFolder.isEmpty())
        return false;
    const QString fileName = VeskPaths::join(workFolder, VeskPaths::ReportFileName);
    m_url = QUrl::fromLocalFile(fileName);
    qWarning() << Warning::FileNameIs << fileName << Warning::UrlIs << m_url;

    QString reason;
    const QString checkedPath = safeTargetPath(workFolder, VeskPaths::ReportFileName, &reason);
    if (checkedPath.isEmpty()) {
        qWarning().nospace() << Warning::RefusingOutputFile << fileName << ": "
                             << qUtf8Printable(reason);
        return setProblem(ReportProblem::Kind::ReportNotWritten, fileName, reason);
    }

    // Written beside the old report and renamed over it only when complete,
    // so a failed run leaves the previous report as it was.
    QSaveFile file(checkedPath);
    // Unbuffered, so that a full disk shows as a short write; flushed by
    // commit(), a cut-short file can be kept as if it were whole.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text | QIODevice::Unbuffered)) {
        qWarning() << Warning::ErrorOpeningOutputFile;
        return setProblem(ReportProblem::Kind::ReportNotWritten, fileName, file.errorString());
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
        return setProblem(ReportProblem::Kind::ReportNotWritten, fileName, file.errorString());
    }
    return true;
}

QString CVeskResultReader::checkedWorkFolder()
{
    QString problem;
    const QString workFolder = WorkFolder::locate(&problem);
    if (workFolder.isEmpty()) {
        qWarning("%s", qUtf8Printable(problem));
        setProblem(ReportProblem::Kind::NoWorkFolder, VeskPaths::tempFolder(), problem);
        return {};
    }
    if (m_workFolder.isEmpty() || m_workFolder == workFolder)
        return workFolder;
    // Another copy's folder, below the work folder.
    QString reason;
    if (!WorkFolder::ensurePrivate(m_workFolder, &reason)) {
        qWarning("%s",
                 qUtf8Printable(
                     QString::fromLatin1(WorkFolderText::Refusing).arg(m_workFolder, reason)));
        setProblem(ReportProblem::Kind::NoWorkFolder, m_workFolder, reason);
        return {};
    }
    return m_workFolder;
}

QString CVeskResultReader::exportFolder()
{
    const QString workFolder = checkedWorkFolder();
    return workFolder.isEmpty() ? QString()
                                : VeskPaths::join(workFolder, VeskPaths::ExportFolderName);
}

// Whatever an earlier archive left (a folder named like the splits file, an
// entry the new archive lacks) goes before each extraction, so it can never
// stop a later run or be read as current.
bool CVeskResultReader::emptyExportFolder(const QString &folder)
{
    const QFileInfo info(folder);
    bool removed = true;
    // A link is removed, never followed into.
    if (info.isSymLink() || (info.exists() && !info.isDir()))
        removed = QFile::remove(folder);
    else if (info.exists())
        removed = QDir(folder).removeRecursively();
    QString reason;
    if (!removed || !WorkFolder::ensurePrivate(folder, &reason)) {
        if (reason.isEmpty())
            reason = QStringLiteral("what an earlier run extracted cannot be removed");
        qWarning().nospace() << Warning::CannotEmptyFolder << folder << ": "
                             << qUtf8Printable(reason);
        return setProblem(ReportProblem::Kind::NoWorkFolder, folder, reason);
    }
    return true;
}

// The archive is opened by the ZIP reader; a FIFO or device at its name
// must not reach it.
bool CVeskResultReader::archiveIsReadable()
{
    QFile file;
    QString reason;
    if (openInputFile(file, m_zipFile, InputBound::UploadArchiveBytes, LinkRule::Follow, &reason) !=
        InputOpen::Refused)
        return true; // a missing archive is the ZIP reader's to report
    qWarning().nospace() << Warning::Refusing << m_zipFile << ": " << qUtf8Printable(reason);
    return setProblem(ReportProblem::Kind::InputRefused, m_zipFile, reason);
}

// A line too short to show drops a competitor from the page: say which, so
// the missing runner can be found. A blank line drops nobody.
void CVeskResultReader::warnAboutSkippedLines(const QVector<SkippedLine> &skipped) const
{
    const QString file = m_splitsPath.isEmpty() ? m_splitsFile : m_splitsPath;
    int named = 0;
    int more = 0;
    for (const SkippedLine &line : skipped) {
        const bool cutAtNul =
            std::binary_search(m_linesCutAtNul.cbegin(), m_linesCutAtNul.cend(), line.lineNumber);
        const qsizetype index = line.lineNumber - 1;
        const QString text = index < m_splitLines.size() ? m_splitLines.at(index) : QString();
        if (!cutAtNul && (text.isEmpty() || text == QLatin1String("\n")))
            continue;
        if (named == NamedSkippedLines) {
            ++more;
            continue;
        }
        ++named;
        qWarning().nospace() << Warning::SkippedLine << line.lineNumber << " of " << file << ": "
                             << line.fieldCount << (line.fieldCount == 1 ? " field, " : " fields, ")
                             << SplitsField::MinimumCount << " needed"
                             << (cutAtNul ? ", a NUL byte ended the line" : "");
    }
    if (more > 0)
        qWarning().nospace() << Warning::SkippedMoreLines << more << " more lines of " << file
                             << " too short to show";
}

bool CVeskResultReader::setProblem(ReportProblem::Kind kind, const QString &file,
                                   const QString &detail)
{
    m_problem = {kind, file, detail};
    return false;
}
