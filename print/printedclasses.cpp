/*
 * Keeps, per board and per class, the rows and sheets last printed and the prints still on their
 * way, and turns that into plans. plan compares each section's rows with the newest in-flight
 * rows, or else the printed ones, and picks the classes due under the ChangeRule. printing, sent
 * and then completed or dropped move a numbered print through its life. onBoard and replacedBy
 * read that state to filter sheets and find superseded prints. save and restore carry a board's
 * printed rows, hanging sheets and waits through JSON.
 */
#include "printedclasses.h"

#include <QChar>
#include <QJsonArray>

#include <algorithm>
#include <set>

namespace {

// Between the cells of a row when rows are compared as one text.
constexpr QChar CellSeparator(0x1f);

namespace Saved {
constexpr QLatin1String Classes("classes");
constexpr QLatin1String Rows("rows");
constexpr QLatin1String Printed("printed");
constexpr QLatin1String Sheets("sheets");
constexpr QLatin1String WaitingMs("waitingMs");
} // namespace Saved

} // namespace

// Each row becomes one string so that rows compare whole; the order of rows is kept.
QStringList PrintedClasses::rowKeys(const ResultSection &section)
{
    QStringList keys;
    keys.reserve(section.rows.size());
    for (const QStringList &row : section.rows)
        keys.append(row.join(CellSeparator));
    return keys;
}

// Sorting makes set_difference count rows as a multiset: before {A,B,C} and now {A,C,D,E} give
// added {D,E} and removed {B}, so 2.
int PrintedClasses::changedRows(const QStringList &now, const QStringList &before)
{
    // Rows new on the page or gone from it; a row whose place moved counts once.
    QStringList a = now;
    QStringList b = before;
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    QStringList added;
    QStringList removed;
    std::set_difference(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(added));
    std::set_difference(b.begin(), b.end(), a.begin(), a.end(), std::back_inserter(removed));
    return int(std::max(added.size(), removed.size()));
}

// Sections that share a key get distinct ids by occurrence: keys X, Y, X give X, Y, and X followed
// by the separator and 1. The Nth repeat of a class therefore matches the Nth repeat next time.
QVector<QString> PrintedClasses::classIds(const QVector<ResultSection> &sections)
{
    QHash<QString, int> seen;
    QVector<QString> ids;
    ids.reserve(sections.size());
    for (const ResultSection &section : sections) {
        const int occurrence = seen[section.key]++;
        ids.append(occurrence == 0 ? section.key
                                   : section.key + CellSeparator + QString::number(occurrence));
    }
    return ids;
}

PrintedClasses::Plan PrintedClasses::plan(const QString &board,
                                          const QVector<ResultSection> &sections,
                                          Clock::time_point now, const ChangeRule &rule)
{
    Plan plan;
    // Entries for the board and each class are created on first sight, so planning alone grows the
    // memory.
    QHash<QString, ClassState> &classes = m_boards[board];
    const QVector<QString> ids = classIds(sections);
    for (qsizetype i = 0; i < sections.size(); ++i) {
        ClassState &state = classes[ids.at(i)];
        const QStringList rows = rowKeys(sections.at(i));
        // The newest print on its way is what the board will show.
        const bool known = state.hasPrinted || !state.inFlight.isEmpty();
        const QStringList &before =
            state.inFlight.isEmpty() ? state.printedRows : state.inFlight.constLast().rows;
        // An unchanged class clears its waiting flag, so a class that changes back and then
        // changes again restarts its wait.
        if (known && rows == before) {
            state.changed = false;
            continue;
        }
        // The wait is timed from the first change seen, not the latest, so further changes do not
        // postpone a class.
        if (!state.changed) {
            state.changed = true;
            state.changedSince = now;
        }
        // A class is due when it is new, when the rule has no wait, when at least
        // max(minChangedRows, 1) rows changed, or when it has waited long enough. With 3 rows and
        // 10 minutes, two changed rows wait until ten minutes after the first change.
        const bool due = !known || rule.maxWaitMinutes <= 0 ||
                         changedRows(rows, before) >= std::max(rule.minChangedRows, 1) ||
                         now - state.changedSince >= std::chrono::minutes(rule.maxWaitMinutes);
        if (due) {
            plan.due.append(sections.at(i));
            plan.dueIds.append(ids.at(i));
            // due, dueIds and sheetsOnBoard stay index-aligned, and SheetInfo.section indexes into
            // all of them.
            plan.sheetsOnBoard.append(int(state.sheetsOnBoard.size()));
        } else {
            plan.heldBack.append(sections.at(i).key);
        }
    }
    return plan;
}

bool PrintedClasses::onBoard(const QString &board, const Plan &plan, const SheetInfo &sheet) const
{
    // An out-of-range section, an unknown board or an unknown class counts as not on the board, so
    // the sheet is printed.
    if (sheet.section < 0 || sheet.section >= plan.dueIds.size())
        return false;
    const auto classes = m_boards.constFind(board);
    if (classes == m_boards.constEnd())
        return false;
    const auto state = classes->constFind(plan.dueIds.at(sheet.section));
    if (state == classes->constEnd())
        return false;
    // The newest print that brings this sheet decides what hangs there.
    for (auto it = state->inFlight.crbegin(); it != state->inFlight.crend(); ++it) {
        const auto brought = it->sheets.constFind(sheet.number);
        if (brought != it->sheets.constEnd())
            return *brought == sheet.signature;
    }
    const auto hanging = state->sheetsOnBoard.constFind(sheet.number);
    return hanging != state->sheetsOnBoard.constEnd() && hanging->signature == sheet.signature;
}

void PrintedClasses::printing(const QString &board, const Plan &plan, quint64 print)
{
    // Each due class gets an in-flight record with its rows and no sheets yet. changedSince is
    // kept, so a later dropped resumes the same wait.
    QHash<QString, ClassState> &classes = m_boards[board];
    for (qsizetype i = 0; i < plan.due.size(); ++i) {
        ClassState &state = classes[plan.dueIds.at(i)];
        state.inFlight.append({print, rowKeys(plan.due.at(i)), 0, {}});
        state.changed = false;
    }
}

void PrintedClasses::sent(const QString &board, const Plan &plan, quint64 print,
                          const QVector<SheetInfo> &sheets)
{
    // Sheets are matched to classes by section index through the same plan used to print.
    // sheetCount keeps the count from the last sheet matched for the class.
    QHash<QString, ClassState> &classes = m_boards[board];
    for (const SheetInfo &sheet : sheets) {
        if (sheet.section < 0 || sheet.section >= plan.dueIds.size())
            continue;
        ClassState &state = classes[plan.dueIds.at(sheet.section)];
        for (InFlight &flight : state.inFlight) {
            if (flight.print == print) {
                flight.sheets.insert(sheet.number, sheet.signature);
                flight.sheetCount = sheet.count;
            }
        }
    }
}

QVector<quint64> PrintedClasses::replacedBy(const QString &board, const Plan &plan,
                                            const QVector<SheetInfo> &sheets) const
{
    // Pairs of class id and sheet number that the new print brings.
    std::set<std::pair<QString, int>> brought;
    for (const SheetInfo &sheet : sheets) {
        if (sheet.section >= 0 && sheet.section < plan.dueIds.size())
            brought.emplace(plan.dueIds.at(sheet.section), sheet.number);
    }
    // A print is replaced only if every sheet it holds comes again.
    std::map<quint64, bool> replaced;
    const QHash<QString, ClassState> classes = m_boards.value(board);
    for (auto state = classes.cbegin(); state != classes.cend(); ++state) {
        for (const InFlight &flight : state->inFlight) {
            // A print spread over several classes stays replaced only if every class's part is
            // covered. Once a part fails it stays false, and a part with no sheets yet also blocks
            // it.
            bool all = replaced.emplace(flight.print, true).first->second;
            for (auto sheet = flight.sheets.cbegin(); all && sheet != flight.sheets.cend(); ++sheet)
                all = brought.count({state.key(), sheet.key()}) > 0;
            replaced[flight.print] = all && !flight.sheets.isEmpty();
        }
    }
    QVector<quint64> prints;
    for (const auto &[print, all] : replaced) {
        if (all)
            prints.append(print);
    }
    return prints;
}

void PrintedClasses::completed(const QString &board, quint64 print)
{
    QHash<QString, ClassState> &classes = m_boards[board];
    for (ClassState &state : classes) {
        for (qsizetype i = 0; i < state.inFlight.size(); ++i) {
            const InFlight flight = state.inFlight.at(i);
            if (flight.print != print)
                continue;
            state.inFlight.removeAt(i);
            // Rows only move forward to a newer print's, so an older print finishing late does not
            // overwrite them; hanging sheets keep the newest print's signature the same way.
            if (print > state.rowsPrint || !state.hasPrinted) {
                state.printedRows = flight.rows;
                state.hasPrinted = true;
                state.rowsPrint = print;
            }
            for (auto sheet = flight.sheets.cbegin(); sheet != flight.sheets.cend(); ++sheet) {
                SheetOnBoard &hanging = state.sheetsOnBoard[sheet.key()];
                if (print >= hanging.print)
                    hanging = {sheet.value(), print};
            }
            if (flight.sheetCount > 0 && print >= state.countPrint) {
                // Sheets beyond the new count were marked to be taken down.
                state.countPrint = print;
                // With a count of 2, sheets numbered 3 and up are erased.
                for (auto it = state.sheetsOnBoard.begin(); it != state.sheetsOnBoard.end();) {
                    if (it.key() > flight.sheetCount)
                        it = state.sheetsOnBoard.erase(it);
                    else
                        ++it;
                }
            }
            break;
        }
    }
}

void PrintedClasses::dropped(const QString &board, quint64 print)
{
    QHash<QString, ClassState> &classes = m_boards[board];
    for (ClassState &state : classes) {
        // Only classes that held the print are marked changed, and their changedSince stays as it
        // was.
        const auto gone = std::remove_if(state.inFlight.begin(), state.inFlight.end(),
                                         [print](const InFlight &f) { return f.print == print; });
        if (gone == state.inFlight.end())
            continue;
        state.inFlight.erase(gone, state.inFlight.end());
        // Not on paper after all: its wait goes on from where it was.
        state.changed = true;
    }
}

QJsonObject PrintedClasses::save(const QString &board, Clock::time_point now) const
{
    QJsonObject classes;
    // Only printed rows, hanging sheets and waits are written; in-flight records and print numbers
    // are not.
    const QHash<QString, ClassState> states = m_boards.value(board);
    for (auto state = states.cbegin(); state != states.cend(); ++state) {
        QJsonObject saved;
        saved.insert(Saved::Rows, QJsonArray::fromStringList(state->printedRows));
        saved.insert(Saved::Printed, state->hasPrinted);
        QJsonObject sheets;
        for (auto sheet = state->sheetsOnBoard.cbegin(); sheet != state->sheetsOnBoard.cend();
             ++sheet)
            sheets.insert(QString::number(sheet.key()),
                          QString::fromLatin1(sheet->signature.toHex()));
        saved.insert(Saved::Sheets, sheets);
        // A wait is stored as elapsed milliseconds, so restore can rebase it on its own now.
        if (state->changed)
            saved.insert(Saved::WaitingMs,
                         double(std::chrono::duration_cast<std::chrono::milliseconds>(
                                    now - state->changedSince)
                                    .count()));
        classes.insert(state.key(), saved);
    }
    QJsonObject saved;
    saved.insert(Saved::Classes, classes);
    return saved;
}

// Nothing is stored until every class parses: any malformed class returns false before m_boards is
// touched, and the earlier state for the board stays.
bool PrintedClasses::restore(const QString &board, const QJsonObject &saved, Clock::time_point now)
{
    QHash<QString, ClassState> classes;
    const QJsonValue all = saved.value(Saved::Classes);
    if (!all.isObject())
        return false;
    const QJsonObject savedClasses = all.toObject();
    for (auto it = savedClasses.constBegin(); it != savedClasses.constEnd(); ++it) {
        const QJsonObject savedClass = it.value().toObject();
        const QJsonValue rows = savedClass.value(Saved::Rows);
        const QJsonValue sheets = savedClass.value(Saved::Sheets);
        if (!it.value().isObject() || !rows.isArray() || !sheets.isObject() ||
            !savedClass.value(Saved::Printed).isBool())
            return false;
        ClassState state;
        for (const QJsonValue &row : rows.toArray()) {
            if (!row.isString())
                return false;
            state.printedRows.append(row.toString());
        }
        state.hasPrinted = savedClass.value(Saved::Printed).toBool();
        const QJsonObject savedSheets = sheets.toObject();
        for (auto sheet = savedSheets.constBegin(); sheet != savedSheets.constEnd(); ++sheet) {
            bool isNumber = false;
            const int number = sheet.key().toInt(&isNumber);
            // Sheet numbers must be whole numbers from 1 upward.
            if (!isNumber || number < 1 || !sheet.value().isString())
                return false;
            state.sheetsOnBoard.insert(
                number, {QByteArray::fromHex(sheet.value().toString().toLatin1()), 0});
        }
        const QJsonValue waiting = savedClass.value(Saved::WaitingMs);
        // A missing or negative wait leaves the class not waiting.
        if (waiting.isDouble() && waiting.toDouble() >= 0) {
            state.changed = true;
            state.changedSince = now - std::chrono::milliseconds(qint64(waiting.toDouble()));
        }
        classes.insert(it.key(), state);
    }
    // The board's whole entry is replaced at once.
    m_boards.insert(board, classes);
    return true;
}
