#pragma once

// What the results board already has, class by class and sheet by sheet,
// for the mode that prints only the classes whose results changed.
//
// For each printer and format it keeps the rows of every class as they were
// last printed, each sheet printed of it, and since when a class has had
// changes not yet on paper. A
// class is due when its rows differ from the printed ones and the rule says
// so: at least N rows changed, or its oldest change not on paper is M
// minutes old. A class on its way to the printer counts as printed for the
// runs that come meanwhile; it becomes printed when the print succeeds and
// is forgotten again when it fails, so the next run tries it again. Of a
// class that is due, only the sheets the board does not have yet are
// printed: a new result low in a long class leaves its first sheets alone.

#include "resultsections.h"
#include "sheetlayout.h"

#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVector>

struct ChangeRule
{
    // A changed class is printed once this many of its rows changed...
    int minChangedRows = 1;
    // ...or once its oldest change not on paper is this old; 0: no such wait.
    int maxWaitMinutes = 0;
};

class PrintedClasses
{
public:
    struct Plan
    {
        QVector<ResultSection> due; // to print now, in page order
        QVector<QString> dueIds;    // their names within the page
        QStringList heldBack;       // changed, but not yet due
    };

    // `target` names the printer and format the memory is kept for.
    Plan plan(const QString &target, const QVector<ResultSection> &sections, const QDateTime &now,
              const ChangeRule &rule);

    // The classes of a print handed to the printer; then its outcome.
    // Whether the board already shows `sheet` of a class of `plan`.
    bool onBoard(const QString &target, const Plan &plan, const SheetInfo &sheet) const;

    void printing(const QString &target, const Plan &plan);
    // `sheets`: those that reached the printer, when it succeeded.
    void printed(const QString &target, const Plan &plan, bool succeeded,
                 const QVector<SheetInfo> &sheets = {});

private:
    struct ClassState
    {
        QStringList printedRows; // empty with hasPrinted false: never printed
        bool hasPrinted = false;
        QStringList inFlightRows;             // on the way to the printer
        int inFlight = 0;                     // prints of this class not yet finished
        QDateTime changedSince;               // first run that saw rows not on paper
        QHash<int, QByteArray> sheetsOnBoard; // sheet number: its signature
    };

    static QStringList rowKeys(const ResultSection &section);
    static int changedRows(const QStringList &now, const QStringList &before);
    // A class's name within the page: a key seen again later is another class.
    static QVector<QString> classIds(const QVector<ResultSection> &sections);

    QHash<QString, QHash<QString, ClassState>> m_targets;
};
