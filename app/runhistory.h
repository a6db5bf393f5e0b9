#pragma once

// The recent runs, newest first, one entry each (time, outcome, printer,
// sheets), bounded in number; an entry wraps at the window's width, so the
// list never scrolls sideways. The whole list can be copied as text for a
// support request. Each line also goes to the log as it is added.

#include "runoutcome.h"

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
    void addLine(const QString &line, bool failure);

    QListWidget *m_list;
};
