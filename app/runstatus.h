#pragma once

// The state of the program at a glance: the competition read, whether
// periodic printing is on and when it prints next, the last run's outcome,
// and, until a run succeeds again, the failure and what to do about it.
// What the user should know besides (a printer that is not there, a work
// folder or settings file that cannot be used) is said in a notice.
//
// Every line wraps at the window's width, so nothing is cut. One banner
// shows at a time: a failure, else the notices.
//
// Fed only with RunOutcomes and the window's own state.

#include "runoutcome.h"

#include <QDateTime>
#include <QFrame>
#include <QMap>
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
    // Periodic printing that was on when the program last closed goes on.
    void setPeriodicResumed(const QDateTime &next);

    enum class Notice
    {
        Printer,
        WorkFolder,
        Settings,
    };
    // Empty removes the notice.
    void setNotice(Notice notice, const QString &text);
    void setPrinterNotice(const QString &text) { setNotice(Notice::Printer, text); }
    // Something that stops every run (no copy slot): shown as a failure that
    // no run clears.
    void setBlocked(const QString &text);

    QString competitionText() const;
    QString periodicText() const;
    QString lastRunText() const;
    // Empty while nothing has failed, or since a run succeeded again.
    QString failureText() const;
    QString printerNoticeText() const { return m_notices.value(Notice::Printer); }
    // Every notice, one a line, whether shown or behind a failure.
    QString noticeText() const;

private:
    void showFailure(const QString &text);
    void showBanner();

    QLabel *m_competition;
    QLabel *m_periodic;
    QLabel *m_lastRun;
    QFrame *m_failure;
    QLabel *m_failureText;
    QFrame *m_notice;
    QLabel *m_noticeText;
    QMap<Notice, QString> m_notices;
    bool m_blocked = false;
};
