#pragma once

// What the results board has, class by class and sheet by sheet, for the
// mode that prints only the classes whose results changed.
//
// For each board (a printer, a format and a competition) it keeps the rows
// of every class as they last reached paper, each sheet on the board, and
// since when a class has had changes not yet on paper. A class is due when
// its rows differ from those on paper (or on their way there) and the rule
// says so: at least N rows changed, or its oldest change not on paper has
// waited M minutes (M = 0: at once). Of a class that is due, only the sheets
// the board does not have, and no print on its way brings, are printed.
//
// The board changes only on what reached paper: a print's sheets count as
// on the board once its job completed; a job that failed, was cancelled or
// was withdrawn leaves its classes due again. Prints are numbered in the
// order they were made, and a sheet or a class takes the newest print's
// results whatever order the jobs end in. Waiting is measured on a clock
// that never goes back.

#include "resultsections.h"
#include "sheetlayout.h"

#include <QHash>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QVector>

#include <chrono>

struct ChangeRule
{
    // A changed class is printed once this many of its rows changed...
    int minChangedRows = 1;
    // ...or once its oldest change not on paper is this old; 0: at once.
    int maxWaitMinutes = 0;
};

class PrintedClasses
{
public:
    using Clock = std::chrono::steady_clock;

    struct Plan
    {
        QVector<ResultSection> due; // to print now, in page order
        QVector<QString> dueIds;    // their names within the page
        QVector<int> sheetsOnBoard; // for each due class: how many sheets the board has of it
        QStringList heldBack;       // changed, but not yet due
    };

    // `board` names the printer, format and competition the memory is kept for.
    Plan plan(const QString &board, const QVector<ResultSection> &sections, Clock::time_point now,
              const ChangeRule &rule);

    // Whether the board has `sheet` of a class of `plan`, or a print on
    // its way brings it.
    bool onBoard(const QString &board, const Plan &plan, const SheetInfo &sheet) const;

    // The classes of `plan` go to the printer as print number `print`
    // (numbers grow with each print).
    void printing(const QString &board, const Plan &plan, quint64 print);
    // The sheets of that print that the print system took as a job.
    void sent(const QString &board, const Plan &plan, quint64 print,
              const QVector<SheetInfo> &sheets);
    // The prints on their way whose every sheet `sheets` (of `plan`) brings again.
    QVector<quint64> replacedBy(const QString &board, const Plan &plan,
                                const QVector<SheetInfo> &sheets) const;
    // The print reached paper.
    void completed(const QString &board, quint64 print);
    // The print did not reach paper (failed, cancelled, withdrawn).
    void dropped(const QString &board, quint64 print);

    // The board as it stands, waiting times as ages; and the same read back.
    QJsonObject save(const QString &board, Clock::time_point now) const;
    // False, with the memory of `board` left empty, when `saved` is not a board.
    bool restore(const QString &board, const QJsonObject &saved, Clock::time_point now);

private:
    struct SheetOnBoard
    {
        QByteArray signature;
        quint64 print = 0;
    };
    struct InFlight
    {
        quint64 print = 0;
        QStringList rows;
        int sheetCount = 0;            // of the class in that print's layout
        QHash<int, QByteArray> sheets; // sheet number: signature, once sent
    };
    struct ClassState
    {
        QStringList printedRows; // as last on paper
        bool hasPrinted = false;
        quint64 rowsPrint = 0; // the print that brought printedRows
        QVector<InFlight> inFlight;
        bool changed = false;                   // has rows not on paper...
        Clock::time_point changedSince;         // ...since this run
        QHash<int, SheetOnBoard> sheetsOnBoard; // sheet number
        quint64 countPrint = 0; // the print that last set how many sheets the class has
    };

    static QStringList rowKeys(const ResultSection &section);
    static int changedRows(const QStringList &now, const QStringList &before);
    // A class's name within the page: a key seen again later is another class.
    static QVector<QString> classIds(const QVector<ResultSection> &sections);

    QHash<QString, QHash<QString, ClassState>> m_boards;
};
