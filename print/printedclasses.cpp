#include "printedclasses.h"

#include <QChar>

#include <algorithm>

namespace {

// Between the cells of a row when rows are compared as one text.
constexpr QChar CellSeparator(0x1f);

} // namespace

QStringList PrintedClasses::rowKeys(const ResultSection &section)
{
    QStringList keys;
    keys.reserve(section.rows.size());
    for (const QStringList &row : section.rows)
        keys.append(row.join(CellSeparator));
    return keys;
}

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

PrintedClasses::Plan PrintedClasses::plan(const QString &target,
                                          const QVector<ResultSection> &sections,
                                          const QDateTime &now, const ChangeRule &rule)
{
    Plan plan;
    QHash<QString, ClassState> &classes = m_targets[target];
    const QVector<QString> ids = classIds(sections);
    for (qsizetype i = 0; i < sections.size(); ++i) {
        ClassState &state = classes[ids.at(i)];
        const QStringList rows = rowKeys(sections.at(i));
        const bool onPaper = state.inFlight > 0 ? rows == state.inFlightRows
                                                : state.hasPrinted && rows == state.printedRows;
        if (onPaper) {
            state.changedSince = QDateTime();
            continue;
        }
        if (!state.changedSince.isValid())
            state.changedSince = now;
        const QStringList &before = state.inFlight > 0 ? state.inFlightRows : state.printedRows;
        const bool due = !state.hasPrinted ||
                         changedRows(rows, before) >= std::max(rule.minChangedRows, 1) ||
                         (rule.maxWaitMinutes > 0 &&
                          state.changedSince.secsTo(now) >= qint64(rule.maxWaitMinutes) * 60);
        if (due) {
            plan.due.append(sections.at(i));
            plan.dueIds.append(ids.at(i));
        } else
            plan.heldBack.append(sections.at(i).key);
    }
    return plan;
}

void PrintedClasses::printing(const QString &target, const Plan &plan)
{
    QHash<QString, ClassState> &classes = m_targets[target];
    for (qsizetype i = 0; i < plan.due.size(); ++i) {
        ClassState &state = classes[plan.dueIds.at(i)];
        state.inFlightRows = rowKeys(plan.due.at(i));
        ++state.inFlight;
        state.changedSince = QDateTime();
    }
}

bool PrintedClasses::onBoard(const QString &target, const Plan &plan, const SheetInfo &sheet) const
{
    if (sheet.section < 0 || sheet.section >= plan.dueIds.size())
        return false;
    const auto classes = m_targets.constFind(target);
    if (classes == m_targets.constEnd())
        return false;
    const auto state = classes->constFind(plan.dueIds.at(sheet.section));
    return state != classes->constEnd() &&
           state->sheetsOnBoard.value(sheet.number) == sheet.signature;
}

void PrintedClasses::printed(const QString &target, const Plan &plan, bool succeeded,
                             const QVector<SheetInfo> &sheets)
{
    QHash<QString, ClassState> &classes = m_targets[target];
    if (succeeded) {
        for (const SheetInfo &sheet : sheets) {
            if (sheet.section >= 0 && sheet.section < plan.dueIds.size())
                classes[plan.dueIds.at(sheet.section)].sheetsOnBoard[sheet.number] =
                    sheet.signature;
        }
    }
    for (qsizetype i = 0; i < plan.due.size(); ++i) {
        ClassState &state = classes[plan.dueIds.at(i)];
        state.inFlight = std::max(state.inFlight - 1, 0);
        if (succeeded) {
            state.printedRows = rowKeys(plan.due.at(i));
            state.hasPrinted = true;
        }
    }
}
