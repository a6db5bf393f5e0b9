#pragma once

// One report run: from the results program's files to the report file.
//
// The results program keeps its data under ~/Vesk: an index file naming the
// current competition's folder, a header file per competition, and an upload
// archive with the latest export. A run finds the competition, reads its
// header, extracts the archive into a folder of its own that it empties
// first, reads the splits file from there, builds the results document and
// writes it as the report file. The first step that fails ends the run with
// one warning naming it; problem() then says what failed, as data.
//
// The program only reads under ~/Vesk, and only regular files of bounded
// size (inputfile.h); everything it writes goes to its work folder
// (workfolder.h), each file replaced whole or not at all.

#include "reportproblem.h"
#include "resultsections.h"

#include <QFileInfo>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVector>

class CVeskResultReader : public QObject
{
public:
    explicit CVeskResultReader(QObject *parent = nullptr);
    ~CVeskResultReader() override;

    // The folder this copy of the program works in (CopySlot::folder()).
    // Without one, a run works in the work folder itself, as the first copy.
    void setWorkFolder(const QString &folder) { m_workFolder = folder; }

    // Runs the five steps in order; true when the report file was written.
    bool CreateReport(bool narrow);

    // Local-file URL of the written report file, read by the print cycle.
    QUrl m_url;

    // What the run read, for the window and the print stage; the sections
    // are those of the page written.
    QString competitionTitle() const { return m_compTitle; }
    QString competitionSubtitle() const { return m_compSubtitle; }
    QString competitionFolder() const
    {
        return m_compFile.isEmpty() ? QString() : QFileInfo(m_compFile).path();
    }
    const QVector<ResultSection> &sections() const { return m_sections; }
    // Why the last CreateReport failed; Kind::None after a success.
    const ReportProblem &problem() const { return m_problem; }

private:
    friend class TestVeskResultReader;
    friend class ReportRunSteps; // bench/ times each step on its own

    // The steps of a run, in the order CreateReport calls them. Each fills
    // the members the next one reads and returns false to end the run.
    bool GetVeskComp();
    bool ReadComp();
    bool ReadData();
    bool ProcessData(bool narrow);
    bool WriteData();

    bool ReadIndex();
    bool ReadSplits();

    // The folder this run works in, checked on each call; empty after a
    // warning when there is none safe to use.
    QString checkedWorkFolder();
    QString exportFolder();
    bool emptyExportFolder(const QString &folder);
    bool archiveIsReadable();
    void warnAboutSkippedLines(const QVector<SkippedLine> &skipped) const;
    bool setProblem(ReportProblem::Kind kind, const QString &file, const QString &detail);

    QString m_workFolder;
    QString m_indexFile;
    QString m_compFile;
    QString m_compFolder; // as the index file names it
    QString m_zipFile;
    QString m_splitsFile; // a name inside the folder the archive is extracted to
    QString m_splitsPath; // where the splits file was read
    QString m_compTitle;
    QString m_compSubtitle;
    QStringList m_splitLines;     // each still ending in its line feed
    QVector<int> m_linesCutAtNul; // 1-based numbers of splits lines a NUL byte ended
    QStringList m_reportLines;
    QVector<ResultSection> m_sections;
    ReportProblem m_problem;
};
