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

constexpr int IconSize = 22;

// A frame that stands out by its colour, its icon and its words together.
QFrame *makeBanner(const char *name, const QString &style, QStyle::StandardPixmap icon,
                   QLabel **text, QWidget *parent)
{
    auto *banner = new QFrame(parent);
    banner->setObjectName(QLatin1String(name));
    banner->setStyleSheet(
        QStringLiteral("QFrame#%1 { %2 border-radius: 3px; }").arg(QLatin1String(name), style));
    auto *layout = new QHBoxLayout(banner);
    layout->setContentsMargins(6, 4, 6, 4);
    auto *iconLabel = new QLabel(banner);
    iconLabel->setPixmap(banner->style()->standardIcon(icon).pixmap(IconSize, IconSize));
    iconLabel->setAlignment(Qt::AlignTop);
    layout->addWidget(iconLabel);
    *text = new QLabel(banner);
    (*text)->setObjectName(QLatin1String(name) + QStringLiteral("Text"));
    (*text)->setWordWrap(true);
    (*text)->setTextInteractionFlags(Qt::TextSelectableByMouse);
    (*text)->setStyleSheet(QStringLiteral("color: black;"));
    QFont bold = (*text)->font();
    bold.setBold(true);
    (*text)->setFont(bold);
    layout->addWidget(*text, 1);
    banner->hide();
    return banner;
}

// One line, cut at the window's edge rather than widening it; the whole text
// is in the tooltip (and, for runs, in the history).
QLabel *makeValue(const char *name, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setObjectName(QLatin1String(name));
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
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
    rows->setColumnStretch(1, 1);
    const auto addRow = [&](const QString &name, QLabel *value) {
        const int row = rows->rowCount();
        auto *label = new QLabel(name, this);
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
    m_printerNotice = makeBanner("statusPrinterNotice",
                                 QStringLiteral("background: #fff4ce; border: 1px solid #b58900;"),
                                 QStyle::SP_MessageBoxWarning, &m_printerNoticeText, this);
    layout->addWidget(m_printerNotice);

    m_competition->setText(tr("not read yet"));
    m_lastRun->setText(tr("none yet"));
    setPeriodic(false);
}

void RunStatus::showOutcome(const RunOutcome &outcome)
{
    if (!outcome.competitionFolder.isEmpty()) {
        m_competition->setText(
            tr("%1 (folder %2)")
                .arg(outcome.competitionTitle, QFileInfo(outcome.competitionFolder).fileName()));
        m_competition->setToolTip(outcome.competitionFolder);
    }
    m_lastRun->setText(outcome.time.toString(QStringLiteral("HH:mm:ss")) + QStringLiteral("  ") +
                       OutcomeText::summary(outcome));
    m_lastRun->setToolTip(m_lastRun->text());
    // A job sent proves nothing yet: a failure shown stays until one prints.
    if (m_blocked || outcome.kind == RunOutcome::Kind::Sent ||
        outcome.kind == RunOutcome::Kind::Withdrawn)
        return;
    if (outcome.isFailure())
        showFailure(tr("Failed at %1. %2")
                        .arg(outcome.time.toString(QStringLiteral("HH:mm:ss")),
                             OutcomeText::advice(outcome)));
    else
        showFailure(QString());
}

void RunStatus::setPeriodic(bool on, const QDateTime &next)
{
    m_periodic->setText(
        on ? tr("on; next print at %1").arg(next.toString(QStringLiteral("HH:mm:ss")))
           : tr("off (press Start to print every interval)"));
}

void RunStatus::setPrinterNotice(const QString &text)
{
    m_printerNoticeText->setText(text);
    m_printerNotice->setVisible(!text.isEmpty());
}

void RunStatus::setBlocked(const QString &text)
{
    m_blocked = true;
    showFailure(tr("Not printing. %1").arg(text));
}

void RunStatus::showFailure(const QString &text)
{
    m_failureText->setText(text);
    m_failure->setVisible(!text.isEmpty());
}

QString RunStatus::competitionText() const
{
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

QString RunStatus::printerNoticeText() const
{
    return m_printerNoticeText->text();
}
