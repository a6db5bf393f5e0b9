/*
 * Keeps a bounded, newest-first list of run lines in a list widget. Each line is built by
 * OutcomeText from a time and a text and is also written to the log. add() and addNote() both go
 * through addLine(), which either folds the line into the top item when its words and failure flag
 * match m_newest, or inserts a new item at row 0 and trims from the bottom. m_newest must always
 * describe item 0, so it is reset whenever a new item goes in. text() and copyToClipboard() read
 * the items back from top to bottom.
 */
#include "runhistory.h"

#include "outcometext.h"

#include <QClipboard>
#include <QDateTime>
#include <QDebug>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The fewest lines the history shows.
constexpr int VisibleLines = 3;

} // namespace

RunHistory::RunHistory(QWidget *parent) : QWidget(parent), m_list(new QListWidget(this))
{
    setObjectName(QStringLiteral("runHistory"));
    m_list->setObjectName(QStringLiteral("historyList"));
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setWordWrap(true);
    m_list->setResizeMode(QListView::Adjust);
    // Tall enough for VisibleLines lines of text, plus the frame on both sides and a few pixels
    // more.
    m_list->setMinimumHeight(m_list->fontMetrics().lineSpacing() * VisibleLines +
                             2 * m_list->frameWidth() + 4);

    auto *copy = new QPushButton(tr("Copy history"), this);
    copy->setObjectName(QStringLiteral("copyHistoryButton"));
    copy->setToolTip(tr("Copies every line of the history, to paste into a message"));
    connect(copy, &QPushButton::clicked, this, &RunHistory::copyToClipboard);

    auto *heading = new QHBoxLayout;
    heading->addWidget(new QLabel(tr("Recent runs (newest first):"), this), 1);
    heading->addWidget(copy);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(heading);
    layout->addWidget(m_list, 1);
}

void RunHistory::add(const RunOutcome &outcome)
{
    // The failure flag travels with the summary, so both folding and colouring see it.
    addLine(outcome.time, OutcomeText::summary(outcome), outcome.isFailure());
}

void RunHistory::addNote(const QString &text)
{
    // A note is never a failure, so it never takes the failure colour.
    addLine(QDateTime::currentDateTime(), text, false);
}

void RunHistory::addLine(const QDateTime &time, const QString &text, bool failure)
{
    QString line = OutcomeText::historyLine(time, text);
    // Every call logs its own plain line, even one that folds into the newest item, so the log
    // keeps each run with its own time.
    qInfo().noquote() << line;
    // Folds only when the list is not empty and both the words and the failure flag match item 0.
    // For example, a third identical summary makes times 3 and rewrites item 0 with this time and
    // the time of the first of the three.
    if (m_list->count() > 0 && text == m_newest.text && failure == m_newest.failure) {
        ++m_newest.times;
        line = OutcomeText::repeatedHistoryLine(time, text, m_newest.times, m_newest.first);
        QListWidgetItem *newest = m_list->item(0);
        newest->setText(line);
        newest->setToolTip(line);
        return;
    }
    // A new newest entry starts its count of repeats at one, from this time.
    m_newest = {text, failure, time, 1};
    auto *item = new QListWidgetItem(line);
    item->setToolTip(line);
    if (failure)
        item->setForeground(QColor(0xb7, 0x1c, 0x1c));
    m_list->insertItem(0, item);
    // With MaxLines at 200, the 201st item deletes the bottom row. takeItem hands the item back to
    // the caller, so delete frees it.
    while (m_list->count() > MaxLines)
        delete m_list->takeItem(m_list->count() - 1);
}

QString RunHistory::text() const
{
    QString text;
    for (int i = 0; i < m_list->count(); ++i)
        text += m_list->item(i)->text() + QLatin1Char('\n');
    return text;
}

void RunHistory::copyToClipboard() const
{
    QGuiApplication::clipboard()->setText(text());
}
