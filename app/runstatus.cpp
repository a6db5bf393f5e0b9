/*
 * Builds the status panel: three wrapping value rows (competition, periodic printing, last run)
 * and two banners, one for a failure and one for notices. showBanner() lets at most one of the
 * banners show. showOutcome() updates the rows from a RunOutcome and sets or clears the failure
 * text, except for Sent and Withdrawn outcomes and once setBlocked() has run. Notices are kept in
 * a map keyed by kind, so each kind holds one text, and an empty text removes it. The failure
 * label's own text is the failure state: empty means no failure banner.
 */
#include "runstatus.h"

#include "outcometext.h"

#include <QApplication>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QStyle>
#include <QVBoxLayout>

namespace {

// Width and height of the banner icon, in pixels.
constexpr int IconSize = 22;

// A frame that stands out by its colour, its icon and its words together.
QFrame *makeBanner(const char *name, const QString &style, QStyle::StandardPixmap icon,
                   QLabel **text, QWidget *parent)
{
    auto *banner = new QFrame(parent);
    banner->setObjectName(QLatin1String(name));
    // The selector matches the frame by its object name, so the colours and border reach the
    // banner itself and not the labels inside it.
    banner->setStyleSheet(
        QStringLiteral("QFrame#%1 { %2 border-radius: 3px; }").arg(QLatin1String(name), style));
    auto *layout = new QHBoxLayout(banner);
    layout->setContentsMargins(6, 4, 6, 4);
    auto *iconLabel = new QLabel(banner);
    // The icon comes from the banner's style, scaled to an IconSize square.
    iconLabel->setPixmap(banner->style()->standardIcon(icon).pixmap(IconSize, IconSize));
    // Kept at the top, so it stays beside the first line when the text wraps.
    iconLabel->setAlignment(Qt::AlignTop);
    layout->addWidget(iconLabel);
    *text = new QLabel(banner);
    (*text)->setObjectName(QLatin1String(name) + QStringLiteral("Text"));
    (*text)->setWordWrap(true);
    // A word longer than the banner (a path) is cut rather than widening the
    // window; the tooltip holds it whole.
    (*text)->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    (*text)->setTextInteractionFlags(Qt::TextSelectableByMouse);
    (*text)->setStyleSheet(QStringLiteral("color: black;"));
    QFont bold = (*text)->font();
    bold.setBold(true);
    (*text)->setFont(bold);
    layout->addWidget(*text, 1);
    // Hidden until showBanner() decides which banner shows.
    banner->hide();
    return banner;
}

// Wraps at the window's width rather than widening the window.
QLabel *makeValue(const char *name, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setObjectName(QLatin1String(name));
    label->setWordWrap(true);
    // An ignored horizontal size hint keeps a long value from widening the window; the label wraps
    // instead.
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

void setWholeText(QLabel *label, const QString &text)
{
    label->setText(text);
    // The tooltip mirrors the text, so a cut value can still be read whole.
    label->setToolTip(text);
}

QString clockTime(const QDateTime &time)
{
    // A 24-hour clock time with seconds and no date.
    return time.toString(QStringLiteral("HH:mm:ss"));
}

} // namespace

RunStatus::RunStatus(QWidget *parent)
    : QFrame(parent), m_competition(makeValue("statusCompetition", this)),
      m_periodic(makeValue("statusPeriodic", this)), m_lastRun(makeValue("statusLastRun", this))
{
    setObjectName(QStringLiteral("runStatus"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    // A grid rather than a form: it gives a wrapped value the height it needs.
    auto *rows = new QGridLayout;
    // The value column takes all the extra width; the name column keeps its own width.
    rows->setColumnStretch(1, 1);
    const auto addRow = [&](const QString &name, QLabel *value) {
        // Each call places its pair below the rows added so far.
        const int row = rows->rowCount();
        auto *label = new QLabel(name, this);
        // Top-aligned, so the name stays beside the first line of a wrapped value.
        rows->addWidget(label, row, 0, Qt::AlignTop);
        rows->addWidget(value, row, 1);
    };
    addRow(tr("Competition:"), m_competition);
    addRow(tr("Periodic printing:"), m_periodic);
    addRow(tr("Last run:"), m_lastRun);
    layout->addLayout(rows);

    m_failure = makeBanner("statusFailure",
                           QStringLiteral("background: #fde0dc; border: 1px solid #c62828;"),
                           QStyle::SP_MessageBoxCritical, &m_failureText, this);
    layout->addWidget(m_failure);
    m_notice = makeBanner("statusNotice",
                          QStringLiteral("background: #fff4ce; border: 1px solid #b58900;"),
                          QStyle::SP_MessageBoxWarning, &m_noticeText, this);
    layout->addWidget(m_notice);

    setWholeText(m_competition, tr("not read yet"));
    setWholeText(m_lastRun, tr("none yet"));
    // Starts off, and the next time is then ignored.
    setPeriodic(false);
}

void RunStatus::showOutcome(const RunOutcome &outcome)
{
    // An outcome without a folder leaves the competition row as it was, instead of blanking it.
    if (!outcome.competitionFolder.isEmpty()) {
        // The row shows only the folder's last name; the tooltip holds the full folder path.
        m_competition->setText(
            tr("%1 (folder %2)")
                .arg(outcome.competitionTitle, QFileInfo(outcome.competitionFolder).fileName()));
        m_competition->setToolTip(
            tr("%1 (folder %2)").arg(outcome.competitionTitle, outcome.competitionFolder));
    }
    // The last-run row is updated for every outcome, even while blocked.
    setWholeText(m_lastRun,
                 clockTime(outcome.time) + QStringLiteral("  ") + OutcomeText::summary(outcome));
    // A job sent proves nothing yet: a failure shown stays until one prints.
    if (m_blocked || outcome.kind == RunOutcome::Kind::Sent ||
        outcome.kind == RunOutcome::Kind::Withdrawn)
        return;
    // A failure shows its time and advice. Any other outcome that gets this far clears the failure
    // text, which lets the notices show again, if there are any.
    if (outcome.isFailure())
        showFailure(
            tr("Failed at %1. %2").arg(clockTime(outcome.time), OutcomeText::advice(outcome)));
    else
        showFailure(QString());
}

void RunStatus::setPeriodic(bool on, const QDateTime &next)
{
    setWholeText(m_periodic, on ? tr("on; next print at %1").arg(clockTime(next))
                                : tr("off (press Start to print every interval)"));
}

void RunStatus::setPeriodicResumed(const QDateTime &next)
{
    setWholeText(m_periodic, tr("resumed after a restart; next print at %1").arg(clockTime(next)));
}

void RunStatus::setNotice(Notice notice, const QString &text)
{
    // An empty text removes the entry, so the map never holds an empty notice.
    if (text.isEmpty())
        m_notices.remove(notice);
    else
        m_notices.insert(notice, text);
    // Which banner shows is decided again after every change.
    showBanner();
}

QString RunStatus::noticeText() const
{
    // QMap yields its values in key order, so the notices come in the Notice enum's order:
    // Printer, WorkFolder, Settings.
    return m_notices.values().join(QLatin1Char('\n'));
}

void RunStatus::setBlocked(const QString &text)
{
    // No member of this class resets the flag, so no later showOutcome() replaces or clears this
    // failure.
    m_blocked = true;
    showFailure(tr("Not printing. %1").arg(text));
}

void RunStatus::showFailure(const QString &text)
{
    setWholeText(m_failureText, text);
    showBanner();
}

void RunStatus::showBanner()
{
    // A failure says what to do now; the notices wait behind it.
    const bool failing = !m_failureText->text().isEmpty();
    // The failure banner shows exactly when its text is not empty.
    m_failure->setVisible(failing);
    // The notice label is refreshed even while it is hidden, so it is current once the failure
    // clears.
    setWholeText(m_noticeText, noticeText());
    // The notices show only when there is no failure and at least one notice is held.
    m_notice->setVisible(!failing && !m_notices.isEmpty());
}

QString RunStatus::competitionText() const
{
    // The shown text, with the folder's last name only; the full path is in the tooltip.
    return m_competition->text();
}

QString RunStatus::periodicText() const
{
    return m_periodic->text();
}

QString RunStatus::lastRunText() const
{
    return m_lastRun->text();
}

QString RunStatus::failureText() const
{
    return m_failureText->text();
}
