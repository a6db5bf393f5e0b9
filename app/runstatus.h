#pragma once

// The state of the program at a glance: the competition read, whether
// periodic printing is on and when it prints next, the last run's outcome,
// and, until a run succeeds again, the failure and what to do about it.
// A printer that was chosen but is not there is said on a line of its own.
//
// Fed only with RunOutcomes and the window's own state.

#include "runoutcome.h"

#include <QDateTime>
#include <QFrame>
#include <QString>

class QLabel;

class RunStatus : public QFrame
{
    Q_OBJECT

public:
    explicit RunStatus(QWidget *parent = nullptr);

    void showOutcome(const RunOutcome &outcome);
    // `next` is the time of the next run; ignored when periodic printing is off.
    void setPeriodic(bool on, const QDateTime &next = QDateTime());
    // Empty hides the line.
    void setPrinterNotice(const QString &text);
    // Something that stops every run (no copy slot): shown as a failure that
    // no run clears.
    void setBlocked(const QString &text);

    QString competitionText() const;
    QString periodicText() const;
    QString lastRunText() const;
    // Empty while nothing has failed, or since a run succeeded again.
    QString failureText() const;
    QString printerNoticeText() const;

private:
    void showFailure(const QString &text);

    QLabel *m_competition;
    QLabel *m_periodic;
    QLabel *m_lastRun;
    QFrame *m_failure;
    QLabel *m_failureText;
    QFrame *m_printerNotice;
    QLabel *m_printerNoticeText;
    bool m_blocked = false;
};
