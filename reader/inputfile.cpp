#include "inputfile.h"

#include <QFileInfo>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

QString tooLarge(qint64 size, qint64 maxBytes)
{
    return QStringLiteral("it holds %1 bytes, more than the bound of %2")
        .arg(size)
        .arg(boundText(maxBytes));
}

#ifdef Q_OS_UNIX
QString kindOf(mode_t mode)
{
    if (S_ISFIFO(mode))
        return QStringLiteral("a FIFO");
    if (S_ISCHR(mode))
        return QStringLiteral("a character device");
    if (S_ISBLK(mode))
        return QStringLiteral("a block device");
    if (S_ISSOCK(mode))
        return QStringLiteral("a socket");
    if (S_ISDIR(mode))
        return QStringLiteral("a folder");
    return QStringLiteral("a special file");
}
#endif

} // namespace

InputOpen openInputFile(QFile &file, const QString &path, qint64 maxBytes, LinkRule links,
                        QString *reason, QIODevice::OpenMode mode)
{
#ifdef Q_OS_UNIX
    // Without O_NONBLOCK, opening a FIFO waits for a writer; with it, the
    // open returns at once and fstat tells what the name stands for. The
    // descriptor is checked, not the name, so nothing can be swapped in
    // between.
    int flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC;
    if (links == LinkRule::Refuse)
        flags |= O_NOFOLLOW;
    const int fd = ::open(QFile::encodeName(path).constData(), flags);
    if (fd < 0) {
        const int error = errno;
        if (error == ELOOP && links == LinkRule::Refuse) {
            *reason = QStringLiteral("it is a link");
            return InputOpen::Refused;
        }
        *reason = QString::fromLocal8Bit(std::strerror(error));
        return InputOpen::CannotOpen;
    }
    struct stat status;
    if (::fstat(fd, &status) != 0) {
        *reason = QString::fromLocal8Bit(std::strerror(errno));
        ::close(fd);
        return InputOpen::CannotOpen;
    }
    if (!S_ISREG(status.st_mode)) {
        *reason = QStringLiteral("it is %1, not a regular file").arg(kindOf(status.st_mode));
        ::close(fd);
        return InputOpen::Refused;
    }
    if (status.st_size > maxBytes) {
        *reason = tooLarge(status.st_size, maxBytes);
        ::close(fd);
        return InputOpen::Refused;
    }
    // A regular file never blocks; reads go on as usual.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    if (!file.open(fd, mode, QFileDevice::AutoCloseHandle)) {
        *reason = file.errorString();
        ::close(fd);
        return InputOpen::CannotOpen;
    }
    return InputOpen::Opened;
#else
    const QFileInfo info(path);
    if (links == LinkRule::Refuse && (info.isSymbolicLink() || info.isJunction())) {
        *reason = QStringLiteral("it is a link");
        return InputOpen::Refused;
    }
    if (info.exists() && !info.isFile()) {
        *reason = QStringLiteral("it is not a regular file");
        return InputOpen::Refused;
    }
    if (info.size() > maxBytes) {
        *reason = tooLarge(info.size(), maxBytes);
        return InputOpen::Refused;
    }
    file.setFileName(path);
    if (!file.open(mode)) {
        *reason = file.errorString();
        return InputOpen::CannotOpen;
    }
    return InputOpen::Opened;
#endif
}

bool readBoundedLine(QFile &file, qint64 maxBytes, QByteArray *line)
{
    // Asked for n bytes, readLine() gives at most n - 1 (it keeps room for a
    // C string's NUL); one byte more than the bound tells a line of exactly
    // the bound from a longer one.
    *line = file.readLine(maxBytes + 2);
    return line->size() <= maxBytes;
}

QString boundText(qint64 bytes)
{
    constexpr qint64 KiB = 1024;
    constexpr qint64 MiB = 1024 * KiB;
    if (bytes % MiB == 0)
        return QStringLiteral("%1 MiB").arg(bytes / MiB);
    if (bytes % KiB == 0)
        return QStringLiteral("%1 KiB").arg(bytes / KiB);
    return QStringLiteral("%1 bytes").arg(bytes);
}
