#include "workfolder.h"

#include "veskpaths.h"

#include <QDir>
#include <QLockFile>
#include <QStandardPaths>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <cstring>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

namespace Warning {
constexpr char NoTemporaryFolder[] = "The temporary folder does not exist";
} // namespace Warning

#ifdef Q_OS_UNIX
QString errorText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// Shared: another user may create, rename or remove names in it.
bool isShared(const struct stat &status)
{
    return status.st_uid != ::geteuid() || (status.st_mode & S_IWOTH) != 0 ||
           (status.st_mode & S_ISVTX) != 0;
}

QString userName()
{
    const struct passwd *entry = ::getpwuid(::geteuid());
    if (entry && entry->pw_name && *entry->pw_name)
        return QFile::decodeName(entry->pw_name);
    return QString::number(::geteuid());
}

bool isOwnUnsharedFolder(const QString &folder)
{
    struct stat status;
    return ::stat(QFile::encodeName(folder).constData(), &status) == 0 && S_ISDIR(status.st_mode) &&
           !isShared(status);
}

// A folder of the user's own, where no other user can create names: the
// session's runtime folder, else the user's cache folder.
QString privateFallback()
{
    QStringList parents;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty())
        parents.append(runtime);
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    if (!cache.isEmpty() && QDir().mkpath(cache))
        parents.append(cache);
    for (const QString &parent : std::as_const(parents)) {
        if (!isOwnUnsharedFolder(parent))
            continue;
        const QString folder = VeskPaths::join(parent, VeskPaths::FallbackFolderName);
        QString reason;
        if (WorkFolder::ensurePrivate(folder, &reason))
            return folder;
    }
    return {};
}
#endif

} // namespace

namespace WorkFolder {

QString locate(QString *problem, QString *note)
{
    // Qt names no temporary folder when the configured one does not exist; a
    // path built on the empty name would lead into the working folder instead.
    const QString temp = VeskPaths::tempFolder();
    if (temp.isEmpty()) {
        *problem = QString::fromLatin1(Warning::NoTemporaryFolder);
        return {};
    }
#ifdef Q_OS_UNIX
    // The temporary folder itself may be a link (it often is); what counts is
    // the folder it leads to.
    struct stat status;
    if (::stat(QFile::encodeName(temp).constData(), &status) != 0) {
        *problem = QStringLiteral("The temporary folder %1 cannot be used: %2")
                       .arg(temp, errorText(errno));
        return {};
    }
    if (!isShared(status))
        return temp;
    const QString folder = VeskPaths::join(temp, VeskPaths::PrivateFolderPrefix + userName());
    QString reason;
    if (ensurePrivate(folder, &reason))
        return folder;
    // Someone else took the name: working on beats stopping the event.
    const QString fallback = privateFallback();
    if (fallback.isEmpty()) {
        *problem = QString::fromLatin1(WorkFolderText::Refusing).arg(folder, reason);
        return {};
    }
    if (note)
        *note = QString::fromLatin1(WorkFolderText::WorkingElsewhere).arg(fallback, folder, reason);
    return fallback;
#else
    // Elsewhere the temporary folder belongs to its user.
    return temp;
#endif
}

bool ensurePrivate(const QString &folder, QString *reason)
{
#ifdef Q_OS_UNIX
    const QByteArray path = QFile::encodeName(folder);
    if (::mkdir(path.constData(), S_IRWXU) != 0 && errno != EEXIST) {
        *reason = QStringLiteral("it cannot be made: %1").arg(errorText(errno));
        return false;
    }
    struct stat status;
    if (::lstat(path.constData(), &status) != 0) {
        *reason = errorText(errno);
        return false;
    }
    if (S_ISLNK(status.st_mode)) {
        *reason = QStringLiteral("it is a link");
        return false;
    }
    if (!S_ISDIR(status.st_mode)) {
        *reason = QStringLiteral("it is not a folder");
        return false;
    }
    if (status.st_uid != ::geteuid()) {
        *reason = QStringLiteral("it belongs to another user (user id %1)").arg(status.st_uid);
        return false;
    }
    if ((status.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
        *reason = QStringLiteral("other users can reach it (mode %1, 0700 needed)")
                      .arg(status.st_mode & 07777, 4, 8, QLatin1Char('0'));
        return false;
    }
    return true;
#else
    if (QDir(folder).exists() || QDir().mkpath(folder))
        return true;
    *reason = QStringLiteral("it cannot be made");
    return false;
#endif
}

} // namespace WorkFolder

CopySlot::CopySlot()
{
    const QString workFolder = WorkFolder::locate(&m_problem, &m_note);
    if (workFolder.isEmpty())
        return;
    for (int copy = 1; copy <= MaxCopies; ++copy) {
        auto lock =
            std::make_unique<QLockFile>(VeskPaths::join(workFolder, VeskPaths::copyLockName(copy)));
        // A claim lasts as long as its copy runs, however long; a copy that
        // ended without releasing its slot is recognised by its process id.
        lock->setStaleLockTime(0);
        if (!lock->tryLock()) {
            if (lock->error() == QLockFile::LockFailedError)
                continue; // another copy holds it
            m_problem = QStringLiteral("Cannot claim a copy slot in %1: the lock file cannot be "
                                       "written")
                            .arg(workFolder);
            return;
        }
        QString folder = workFolder;
        if (copy > 1) {
            folder = VeskPaths::join(workFolder, VeskPaths::copyFolderName(copy));
            QString reason;
            if (!WorkFolder::ensurePrivate(folder, &reason)) {
                m_problem = QString::fromLatin1(WorkFolderText::Refusing).arg(folder, reason);
                return;
            }
        }
        m_lock = std::move(lock);
        m_copyNumber = copy;
        m_folder = folder;
        return;
    }
    m_problem = QStringLiteral("No free copy slot in %1: %2 copies are running already")
                    .arg(workFolder)
                    .arg(MaxCopies);
}

CopySlot::~CopySlot() = default;
