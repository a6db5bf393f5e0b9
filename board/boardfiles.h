#pragma once

// What the screens are given: the phone page, the TV page, the results as
// JSON and the report file, each ready to send or write whole, with the
// entity tag a client sends back to learn that nothing changed.

#include "resultssnapshot.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QVector>

struct BoardFile
{
    QString urlPath;  // where the server offers it
    QString fileName; // what it is called in an exported folder
    QByteArray contentType;
    QByteArray contentSecurityPolicy;
    QByteArray body;
    QByteArray entityTag; // quoted, as sent in ETag
    QDateTime modified;   // the report run's time; invalid for the pages
    // The body gzip-compressed, with its own tag, for clients that take it:
    // a results file shrinks to a fraction, and is compressed once per run.
    QByteArray gzipBody;
    QByteArray gzipEntityTag;
};

class BoardFiles
{
public:
    // The files before the first report run: the pages, no results yet and
    // no report file.
    BoardFiles();
    // `intervalSeconds` is the time between periodic runs, 0 when runs are
    // started by hand; pages use it to tell when their results are stale.
    BoardFiles(const ResultsSnapshot &snapshot, int intervalSeconds);

    // The results come last, so that written in this order, every other
    // file is new by the time the results are.
    const QVector<BoardFile> &files() const { return m_files; }
    // The file served at `urlPath`, or null: nothing else is served.
    const BoardFile *find(QStringView urlPath) const;

private:
    QVector<BoardFile> m_files;
};

// The results as the screens read them; texts as the report shows them,
// before any escaping.
QByteArray resultsJson(const ResultsSnapshot &snapshot, int intervalSeconds);
