#pragma once

// The recent runs, newest first, one line each (time, outcome, printer,
// sheets), bounded in number; the whole list can be copied as text for a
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
    // The lines, newest first, each ending in a line end.
    QString text() const;
    void copyToClipboard() const;

    static constexpr int MaxLines = 200;

private:
    QListWidget *m_list;
};
