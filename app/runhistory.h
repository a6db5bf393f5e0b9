#pragma once

// The recent runs, newest first, one entry each (time, outcome, printer,
// sheets), bounded in number; an entry wraps at the window's width, so the
// list never scrolls sideways. A run that says what the newest entry says
// folds into it with a count, so a quiet hour of unchanged results does not
// push the prints and failures out. The whole list can be copied as text for
// a support request. Each run also goes to the log as it comes.

#include "runoutcome.h"

#include <QDateTime>
#include <QString>
#include <QWidget>

class QListWidget;

class RunHistory : public QWidget
{
    Q_OBJECT

public:
    explicit RunHistory(QWidget *parent = nullptr);

    void add(const RunOutcome &outcome);
    // A line that is no run's outcome (periodic printing resumed), stamped
    // with the time now.
    void addNote(const QString &text);
    // The lines, newest first, each ending in a line end.
    QString text() const;
    void copyToClipboard() const;

    static constexpr int MaxLines = 200;

private:
    void addLine(const QDateTime &time, const QString &text, bool failure);

    // The newest entry's own words, so that a repeat can fold into it.
    struct NewestEntry
    {
        QString text;
        bool failure = false;
        QDateTime first;
        int times = 0;
    };

    QListWidget *m_list;
    NewestEntry m_newest;
};
