/*
 * Builds what the board serves and writes: the phone and TV pages from compiled-in resources with
 * the shared poller spliced in, the optional report file, and the results as JSON. Each file
 * carries an entity tag from a hash of its body and, when compression succeeds, a gzip copy with
 * its own tag, so both are computed once per run rather than per request. The pages do not depend
 * on the results, so they are built on first use and copied into every BoardFiles. resultsJson
 * turns each section row into an object whose cells are matched to JSON keys by column heading.
 */
#include "boardfiles.h"

#include "reportmarkup.h"

#include <QCryptographicHash>
#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <zlib.h>

namespace {

namespace Content {
inline constexpr char Html[] = "text/html; charset=utf-8";
inline constexpr char Json[] = "application/json";
} // namespace Content

// Pages run only their own inline code and ask only this server; the report
// file needs nothing but its own style sheet.
namespace Policy {
inline constexpr char Page[] =
    "default-src 'none'; script-src 'unsafe-inline'; "
    "style-src 'unsafe-inline'; connect-src 'self'; img-src 'self' data:";
inline constexpr char Report[] = "default-src 'none'; style-src 'unsafe-inline'";
} // namespace Policy

// Both pages share one poller, put in where each page marks its place.
constexpr char PollerMark[] = "/*POLLER*/";

QByteArray pageResource(const QString &name)
{
    // Pages are compiled in, so a missing one stops the program through qFatal instead of serving
    // an empty page.
    QFile file(QStringLiteral(":/board/pages/") + name);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("board page %s is missing from the resources", qPrintable(name));
    return file.readAll();
}

QByteArray withPoller(QByteArray page)
{
    // Read on the first call only and kept for the life of the program.
    static const QByteArray poller = pageResource(QStringLiteral("poller.js"));
    // Every occurrence of the mark is replaced; a page without the mark comes back unchanged.
    return page.replace(PollerMark, poller);
}

QByteArray entityTagOf(const QByteArray &body)
{
    const QByteArray hash = QCryptographicHash::hash(body, QCryptographicHash::Sha1);
    // The first 12 of SHA-1's 20 bytes give exactly 16 base64url characters with no padding, so
    // each tag is 18 bytes with its quotes.
    return '"' + hash.left(12).toBase64(QByteArray::Base64UrlEncoding) + '"';
}

// gzip framing, as HTTP's Content-Encoding names it; empty on failure.
QByteArray gzipped(const QByteArray &data)
{
    // Adding 16 to the window bits asks zlib for a gzip header and trailer instead of its own zlib
    // framing.
    constexpr int GzipWindowBits = MAX_WBITS + 16;
    z_stream stream{};
    if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, GzipWindowBits, 8,
                     Z_DEFAULT_STRATEGY) != Z_OK)
        return {};
    // deflateBound is an upper bound for a single Z_FINISH call, so one deflate call can finish
    // the stream; the buffer is cut to total_out afterwards.
    QByteArray out(qsizetype(deflateBound(&stream, uLong(data.size()))), Qt::Uninitialized);
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData()));
    stream.avail_in = uInt(data.size());
    stream.next_out = reinterpret_cast<Bytef *>(out.data());
    stream.avail_out = uInt(out.size());
    // Anything but Z_STREAM_END counts as failure, and the empty result makes the server send the
    // plain body.
    const bool done = deflate(&stream, Z_FINISH) == Z_STREAM_END;
    out.truncate(qsizetype(stream.total_out));
    deflateEnd(&stream);
    return done ? out : QByteArray();
}

BoardFile makeFile(const char *urlPath, const char *fileName, const char *contentType,
                   const char *policy, QByteArray body)
{
    BoardFile file;
    file.urlPath = QString::fromLatin1(urlPath);
    file.fileName = QString::fromLatin1(fileName);
    file.contentType = contentType;
    file.contentSecurityPolicy = policy;
    file.body = std::move(body);
    file.entityTag = entityTagOf(file.body);
    file.gzipBody = gzipped(file.body);
    if (!file.gzipBody.isEmpty())
        file.gzipEntityTag = file.entityTag.chopped(1) + "-gzip\"";
    return file;
}

QVector<BoardFile> pageFiles()
{
    // Built once on first call; each BoardFiles gets a copy of this vector.
    static const QVector<BoardFile> pages = {
        makeFile("/", "index.html", Content::Html, Policy::Page,
                 withPoller(pageResource(QStringLiteral("phone.html")))),
        makeFile("/board", "board.html", Content::Html, Policy::Page,
                 withPoller(pageResource(QStringLiteral("board.html")))),
    };
    return pages;
}

// The JSON key of each column the report can show, by its heading; the class
// column is left out, as every row of a section is of its class.
const QHash<QString, QString> &columnKeys()
{
    // Built once: fields map to keys, then every heading of the three layouts maps to its field's
    // key; a heading found in several layouts keeps the key of the last one inserted.
    static const QHash<QString, QString> keys = [] {
        const QHash<int, QString> byField = {
            {SplitsField::Place, QStringLiteral("place")},
            {SplitsField::FirstName, QStringLiteral("name")},
            {SplitsField::Club, QStringLiteral("club")},
            {SplitsField::Time, QStringLiteral("time")},
            {SplitsField::Score, QStringLiteral("score")},
            {SplitsField::GrossScore, QStringLiteral("gross")},
            {SplitsField::Penalty, QStringLiteral("penalty")},
        };
        QHash<QString, QString> byHeader;
        auto add = [&](const auto &layout) {
            for (const ReportLayout::Column &column : layout) {
                if (byField.contains(column.field))
                    byHeader.insert(column.header, byField.value(column.field));
            }
        };
        add(ReportLayout::Normal);
        add(ReportLayout::NarrowScore);
        add(ReportLayout::WideScore);
        return byHeader;
    }();
    return keys;
}

// Every row object gets all of these keys, null until a cell or the status fills them, so screens
// always see the same fields.
const QStringList RowKeys = {
    QStringLiteral("place"), QStringLiteral("name"),    QStringLiteral("club"),
    QStringLiteral("time"),  QStringLiteral("status"),  QStringLiteral("score"),
    QStringLiteral("gross"), QStringLiteral("penalty"),
};

QString statusName(RunnerStatus status)
{
    switch (status) {
    case RunnerStatus::Finished:
        return QStringLiteral("finished");
    case RunnerStatus::StillOut:
        return QStringLiteral("stillOut");
    case RunnerStatus::Mispunch:
        return QStringLiteral("mispunch");
    case RunnerStatus::DidNotFinish:
        return QStringLiteral("didNotFinish");
    case RunnerStatus::DidNotStart:
        return QStringLiteral("didNotStart");
    case RunnerStatus::Other:
        // Other, like any value not listed, ends up as "other" below.
        break;
    }
    return QStringLiteral("other");
}

QJsonObject classObject(const ResultSection &section)
{
    QJsonArray rows;
    for (qsizetype r = 0; r < section.rows.size(); ++r) {
        QJsonObject row;
        for (const QString &key : RowKeys)
            row.insert(key, QJsonValue::Null);
        // A score runner in a normal class has cells of its own.
        const QVector<ResultColumn> &columns = section.columnsOf(r);
        const QStringList &cells = section.rows.at(r);
        // Cells and columns are paired up to the shorter of the two; extra cells are dropped.
        for (qsizetype c = 0; c < cells.size() && c < columns.size(); ++c) {
            const QString key = columnKeys().value(columns.at(c).header);
            // A heading with no JSON key, such as the class column's, yields an empty key and its
            // cell is skipped.
            if (!key.isEmpty())
                row.insert(key, cells.at(c));
        }
        const RunnerStatus status =
            r < section.statuses.size() ? section.statuses.at(r) : RunnerStatus::Other;
        row.insert(QStringLiteral("status"), statusName(status));
        rows.append(row);
    }
    return {{QStringLiteral("name"), section.key},
            {QStringLiteral("stillOut"), section.stillOut},
            {QStringLiteral("rows"), rows}};
}

} // namespace

QByteArray resultsJson(const ResultsSnapshot &snapshot, int intervalSeconds)
{
    QJsonArray classes;
    for (const ResultSection &section : snapshot.sections)
        classes.append(classObject(section));
    // A snapshot never read, such as the default one, gives a null update time.
    const QJsonValue updated = snapshot.readAt.isValid()
                                   ? QJsonValue(snapshot.readAt.toString(Qt::ISODate))
                                   : QJsonValue(QJsonValue::Null);
    const QJsonValue interval =
        intervalSeconds > 0 ? QJsonValue(intervalSeconds) : QJsonValue(QJsonValue::Null);
    const QJsonObject root = {
        {QStringLiteral("title"), snapshot.title}, {QStringLiteral("subtitle"), snapshot.subtitle},
        {QStringLiteral("updated"), updated},      {QStringLiteral("interval"), interval},
        {QStringLiteral("classes"), classes},
    };
    return QJsonDocument(root).toJson(QJsonDocument::Compact);
}

// With the empty snapshot this holds the two pages and a results file with no classes and null
// update and interval, and no report file.
BoardFiles::BoardFiles() : BoardFiles(ResultsSnapshot(), 0) {}

BoardFiles::BoardFiles(const ResultsSnapshot &snapshot, int intervalSeconds) : m_files(pageFiles())
{
    if (!snapshot.reportFile.isEmpty()) {
        m_files.append(makeFile("/report.html", "report.html", Content::Html, Policy::Report,
                                snapshot.reportFile));
        // The run's time, later sent as Last-Modified.
        m_files.last().modified = snapshot.readAt;
    }
    // Last: whoever sees new results finds every other file already new.
    m_files.append(makeFile("/results.json", "results.json", Content::Json, Policy::Page,
                            resultsJson(snapshot, intervalSeconds)));
    m_files.last().modified = snapshot.readAt;
}

// A linear search over two to four files; the returned pointer points into m_files and lasts only
// while this object is unchanged.
const BoardFile *BoardFiles::find(QStringView urlPath) const
{
    for (const BoardFile &file : m_files) {
        if (file.urlPath == urlPath)
            return &file;
    }
    return nullptr;
}
