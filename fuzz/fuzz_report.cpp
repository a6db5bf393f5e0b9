// Builds both results documents from arbitrary bytes and aborts when the page
// breaks a promise it makes for every splits file: it is pure ASCII, and its
// tables are balanced, each section heading opening one. The sections the
// print stage lays out again hold, for every row, a status, columns of its
// own and a cell for each of them.
//
// Input: line 1 is the title (UTF-8), line 2 the subtitle (UTF-16, so that
// unpaired surrogates reach the escaping), the rest the splits file as the
// reader hands it over: Latin-1 lines that keep their line feed, each cut at
// its first NUL.

#include "sidataprocessor.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

void require(bool condition, const char *broken)
{
    if (!condition) {
        std::fprintf(stderr, "fuzz_report: %s\n", broken);
        std::abort();
    }
}

QList<QByteArray> linesKeepingLineFeeds(const QByteArray &bytes)
{
    QList<QByteArray> lines;
    qsizetype start = 0;
    while (start < bytes.size()) {
        const qsizetype lineFeed = bytes.indexOf('\n', start);
        const qsizetype end = lineFeed < 0 ? bytes.size() : lineFeed + 1;
        lines.append(bytes.mid(start, end - start));
        start = end;
    }
    return lines;
}

QByteArray withoutLineFeed(const QByteArray &line)
{
    return line.endsWith('\n') ? line.chopped(1) : line;
}

void checkDocument(const QStringList &document, qsizetype firstSectionEntry)
{
    require(document.size() >= firstSectionEntry + 2, "document too short");
    require(document.at(document.size() - 2) == QLatin1String("</body>") &&
                document.last() == QLatin1String("</html>"),
            "document does not end with the body");
    for (const QString &entry : document)
        for (QChar c : entry)
            require(c.unicode() < 0x80, "character outside ASCII");

    bool inTable = false;
    for (qsizetype i = firstSectionEntry; i < document.size(); ++i) {
        const QString &entry = document.at(i);
        if (entry.startsWith(QLatin1String("<H3>"))) {
            require(!inTable, "section heading inside a table");
            require(i + 1 < document.size() &&
                        document.at(i + 1).startsWith(QLatin1String("<table")),
                    "section heading without its table");
        } else if (entry.startsWith(QLatin1String("<table"))) {
            require(!inTable, "table opened inside a table");
            inTable = true;
        } else if (entry.startsWith(QLatin1String("</table>"))) {
            require(inTable, "table closed without being opened");
            inTable = false;
        }
    }
    require(!inTable, "table left open");
}

void checkSections(const CSiDataProcessor &processor)
{
    for (const ResultSection &section : processor.sections()) {
        require(section.statuses.size() == section.rows.size(), "a row without its status");
        require(section.rowColumns.size() == section.rows.size(), "a row without its columns");
        int stillOut = 0;
        for (qsizetype row = 0; row < section.rows.size(); ++row) {
            require(section.rows.at(row).size() == section.columnsOf(row).size(),
                    "a row's cells differ from its columns");
            stillOut += section.statuses.at(row) == RunnerStatus::StillOut;
        }
        require(section.stillOut == stillOut, "runners still out miscounted");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes =
        QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    const QList<QByteArray> lines = linesKeepingLineFeeds(bytes);

    const QString title =
        lines.size() > 0 ? QString::fromUtf8(withoutLineFeed(lines.at(0))) : QString();
    QString subtitle;
    if (lines.size() > 1) {
        const QByteArray bytesOfUnits = withoutLineFeed(lines.at(1));
        std::vector<char16_t> units(std::size_t(bytesOfUnits.size()) / 2);
        std::memcpy(units.data(), bytesOfUnits.constData(), units.size() * 2);
        subtitle = QString::fromUtf16(units.data(), qsizetype(units.size()));
    }
    QStringList splitsLines;
    for (qsizetype i = 2; i < lines.size(); ++i)
        splitsLines.append(
            QString::fromLatin1(lines.at(i).constData(),
                                qstrnlen(lines.at(i).constData(), size_t(lines.at(i).size()))));

    // The head has 26 entries; the wide document adds three page headings.
    CSiDataProcessor narrow(nullptr, splitsLines, title, subtitle);
    checkDocument(narrow.MakeNarrowReport(), 26);
    checkSections(narrow);
    CSiDataProcessor wide(nullptr, splitsLines, title, subtitle);
    checkDocument(wide.MakeWideReport(), 29);
    checkSections(wide);
    return 0;
}
