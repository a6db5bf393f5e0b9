#include "testsupport.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QProcess>
#include <QRegularExpression>
#include <QTimer>

namespace {

// pdftotext on a 75-page document, or the generator writing 50,000
// competitors, takes a while on a busy machine.
constexpr int kToolTimeoutMs = 300000;
constexpr int kCheckEveryMs = 5;

} // namespace

bool WaitUntil(const std::function<bool()> &done, int timeoutMs)
{
    if (done())
        return true;
    QEventLoop loop;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        // Views are released with deleteLater; let that happen as it would
        // in the program's own loop.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (done())
            loop.quit();
    });
    check.start(kCheckEveryMs);
    // A timer of the call's own: a single-shot one would outlive the call by
    // the whole timeout and, over many calls, pile up.
    QTimer timeout;
    timeout.setSingleShot(true);
    QObject::connect(&timeout, &QTimer::timeout, &loop, &QEventLoop::quit);
    timeout.start(timeoutMs);
    loop.exec();
    return done();
}

QString RunTool(const QString &program, const QStringList &arguments, bool *ok)
{
    QProcess process;
    process.start(program, arguments);
    *ok = process.waitForFinished(kToolTimeoutMs) && process.exitStatus() == QProcess::NormalExit &&
          process.exitCode() == 0;
    if (!*ok) {
        qWarning("%s failed: %s", qUtf8Printable(program),
                 process.readAllStandardError().constData());
        return QString();
    }
    return QString::fromUtf8(process.readAllStandardOutput());
}

int PdfPageCount(const QString &pdfPath)
{
    bool ok = false;
    const QString info = RunTool(QStringLiteral("pdfinfo"), {pdfPath}, &ok);
    static const QRegularExpression pages(QStringLiteral("^Pages:\\s+(\\d+)$"),
                                          QRegularExpression::MultilineOption);
    return ok ? pages.match(info).captured(1).toInt() : -1;
}

QString PdfText(const QString &pdfPath)
{
    bool ok = false;
    return RunTool(QStringLiteral("pdftotext"),
                   {QStringLiteral("-enc"), QStringLiteral("UTF-8"), pdfPath, QStringLiteral("-")},
                   &ok)
        .simplified();
}
