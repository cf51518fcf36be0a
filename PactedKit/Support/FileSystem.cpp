#include "PactedKit/Support/FileSystem.h"

#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QMutex>
#include <QtCore/QRandomGenerator>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pacted {

namespace {

QByteArray encoded(const QString &path)
{
    return QFile::encodeName(path);
}

QMutex &sharedMutex()
{
    static QMutex mutex;
    return mutex;
}

std::shared_ptr<FileSystem> &sharedSlot()
{
    static std::shared_ptr<FileSystem> slot = std::make_shared<FileSystem>();
    return slot;
}

} // namespace

// ---------------------------------------------------------------- FileError

FileError FileError::fromErrno(int code, const QString &operation, const QString &path)
{
    FileError error;
    error.code = code;
    error.operation = operation;
    error.path = path;
    switch (code) {
    case ENOENT:
        error.kind = Kind::NotFound;
        break;
    case EACCES:
    case EPERM:
    case EROFS:
        error.kind = Kind::PermissionDenied;
        break;
    case ENOSPC:
    case EDQUOT:
        error.kind = Kind::DiskFull;
        break;
    case EEXIST:
        error.kind = Kind::Exists;
        break;
    case EWOULDBLOCK:
        error.kind = Kind::Locked;
        break;
    default:
        error.kind = Kind::Io;
        break;
    }
    return error;
}

QString FileError::description() const
{
    QString reason;
    if (kind == Kind::ShortWrite)
        reason = QStringLiteral("short write");
    else if (code != 0)
        reason = QString::fromLocal8Bit(std::strerror(code));
    else
        reason = QStringLiteral("failed");
    return QStringLiteral("%1 %2: %3").arg(operation, path, reason);
}

// --------------------------------------------------------------- FileHandle

FileHandle::FileHandle(FileHandle &&other) noexcept
    : m_fd(std::exchange(other.m_fd, -1)), m_path(std::move(other.m_path))
{
}

FileHandle &FileHandle::operator=(FileHandle &&other) noexcept
{
    if (this != &other) {
        close();
        m_fd = std::exchange(other.m_fd, -1);
        m_path = std::move(other.m_path);
    }
    return *this;
}

FileHandle::~FileHandle()
{
    close();
}

void FileHandle::close()
{
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

// --------------------------------------------------------------- FileSystem

FileSystem::~FileSystem() = default;

FileSystem &FileSystem::shared()
{
    QMutexLocker lock(&sharedMutex());
    return *sharedSlot();
}

std::shared_ptr<FileSystem> FileSystem::setShared(std::shared_ptr<FileSystem> fileSystem)
{
    if (!fileSystem)
        fileSystem = std::make_shared<FileSystem>();
    QMutexLocker lock(&sharedMutex());
    return std::exchange(sharedSlot(), std::move(fileSystem));
}

FileResult<FileHandle> FileSystem::open(const QString &path, int flags)
{
    int oflags = O_CLOEXEC;
    if (flags & Directory) {
        oflags |= O_RDONLY | O_DIRECTORY;
    } else if ((flags & Read) && (flags & (Write | Append))) {
        oflags |= O_RDWR;
    } else if (flags & (Write | Append)) {
        oflags |= O_WRONLY;
    } else {
        oflags |= O_RDONLY;
    }
    if (flags & Append)
        oflags |= O_APPEND;
    if (flags & Create)
        oflags |= O_CREAT;
    if (flags & Truncate)
        oflags |= O_TRUNC;
    if (flags & Exclusive)
        oflags |= O_EXCL;
    int fd;
    do {
        fd = ::open(encoded(path).constData(), oflags, 0600);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return tl::unexpected(FileError::fromErrno(errno, QStringLiteral("open"), path));
    return FileHandle(fd, path);
}

FileResult<void> FileSystem::write(FileHandle &file, QByteArrayView bytes)
{
    const char *data = bytes.data();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(file.fd(), data, size_t(left));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return tl::unexpected(FileError::fromErrno(errno, QStringLiteral("write"), file.path()));
        }
        if (n == 0) {
            FileError error;
            error.kind = FileError::Kind::ShortWrite;
            error.operation = QStringLiteral("write");
            error.path = file.path();
            return tl::unexpected(error);
        }
        data += n;
        left -= n;
    }
    return {};
}

FileResult<void> FileSystem::sync(FileHandle &file)
{
    int rc;
    do {
        rc = ::fsync(file.fd());
    } while (rc < 0 && errno == EINTR);
    // Folders on some file systems refuse fsync; that is not a failure of ours.
    if (rc < 0 && !(errno == EINVAL && QFileInfo(file.path()).isDir()))
        return tl::unexpected(FileError::fromErrno(errno, QStringLiteral("fsync"), file.path()));
    return {};
}

FileResult<void> FileSystem::rename(const QString &from, const QString &to)
{
    if (::rename(encoded(from).constData(), encoded(to).constData()) < 0)
        return tl::unexpected(FileError::fromErrno(errno, QStringLiteral("rename"), to));
    return {};
}

FileResult<void> FileSystem::truncate(FileHandle &file, qint64 size)
{
    int rc;
    do {
        rc = ::ftruncate(file.fd(), off_t(size));
    } while (rc < 0 && errno == EINTR);
    if (rc < 0)
        return tl::unexpected(FileError::fromErrno(errno, QStringLiteral("truncate"), file.path()));
    return {};
}

FileResult<QByteArray> FileSystem::readAll(const QString &path)
{
    auto file = open(path, Read);
    if (!file)
        return tl::unexpected(file.error());
    QByteArray out;
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t n = ::read(file->fd(), buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return tl::unexpected(FileError::fromErrno(errno, QStringLiteral("read"), path));
        }
        if (n == 0)
            break;
        out.append(buffer, n);
    }
    return out;
}

FileResult<void> FileSystem::remove(const QString &path)
{
    if (::unlink(encoded(path).constData()) < 0 && errno != ENOENT)
        return tl::unexpected(FileError::fromErrno(errno, QStringLiteral("remove"), path));
    return {};
}

FileResult<void> FileSystem::makeDirectory(const QString &path)
{
    if (::mkdir(encoded(path).constData(), 0700) < 0)
        return tl::unexpected(FileError::fromErrno(errno, QStringLiteral("mkdir"), path));
    return {};
}

bool FileSystem::exists(const QString &path)
{
    struct stat st;
    return ::stat(encoded(path).constData(), &st) == 0;
}

FileResult<qint64> FileSystem::size(const QString &path)
{
    struct stat st;
    if (::stat(encoded(path).constData(), &st) < 0)
        return tl::unexpected(FileError::fromErrno(errno, QStringLiteral("stat"), path));
    return qint64(st.st_size);
}

FileResult<void> FileSystem::syncDirectory(const QString &path)
{
    auto dir = open(path, Directory);
    if (!dir)
        return tl::unexpected(dir.error());
    return sync(*dir);
}

FileResult<void> FileSystem::removeDurably(const QString &path)
{
    if (auto ok = remove(path); !ok)
        return ok;
    return syncDirectory(QFileInfo(path).absolutePath());
}

FileResult<void> FileSystem::writeAtomically(const QString &path, QByteArrayView bytes)
{
    const QFileInfo info(path);
    const QString folder = info.absolutePath();
    // A hidden temp name in the same folder: rename(2) is atomic only within
    // one file system.
    const QString temp = QStringLiteral("%1/.%2.tmp-%3")
                             .arg(folder, info.fileName())
                             .arg(QRandomGenerator::global()->generate64(), 16, 16, QLatin1Char('0'));
    auto fail = [&](const FileError &error) -> FileResult<void> {
        ::unlink(encoded(temp).constData());
        return tl::unexpected(error);
    };
    {
        auto file = open(temp, Write | Create | Exclusive);
        if (!file)
            return tl::unexpected(file.error());
        if (auto ok = write(*file, bytes); !ok)
            return fail(ok.error());
        if (auto ok = sync(*file); !ok)
            return fail(ok.error());
    }
    if (auto ok = rename(temp, path); !ok)
        return fail(ok.error());
    // The new name is durable only once the folder entry is on disk.
    return syncDirectory(folder);
}

FileResult<void> FileSystem::appendDurably(const QString &path, QByteArrayView bytes)
{
    auto file = open(path, Write | Append | Create);
    if (!file)
        return tl::unexpected(file.error());
    struct stat st;
    if (::fstat(file->fd(), &st) < 0)
        return tl::unexpected(FileError::fromErrno(errno, QStringLiteral("stat"), path));
    const qint64 before = st.st_size;
    auto outcome = write(*file, bytes);
    if (outcome)
        outcome = sync(*file);
    if (!outcome) {
        // Take back whatever part of the line reached the file, so a failed
        // append leaves no torn line and a retry does not duplicate it. If
        // this fails too, repairTornTail cleans up at the next open.
        if (truncate(*file, before))
            (void)sync(*file);
    }
    return outcome;
}

FileResult<qint64> FileSystem::repairTornTail(const QString &path)
{
    auto file = open(path, Read | Write);
    if (!file) {
        if (file.error().kind == FileError::Kind::NotFound)
            return qint64(0);
        return tl::unexpected(file.error());
    }
    struct stat st;
    if (::fstat(file->fd(), &st) < 0)
        return tl::unexpected(FileError::fromErrno(errno, QStringLiteral("stat"), path));
    const qint64 total = st.st_size;
    if (total == 0)
        return qint64(0);
    // Scan backwards in blocks for the last newline.
    qint64 keep = 0;
    char buffer[8192];
    qint64 end = total;
    while (end > 0) {
        const qint64 start = std::max<qint64>(0, end - qint64(sizeof buffer));
        const qint64 length = end - start;
        ssize_t n;
        do {
            n = ::pread(file->fd(), buffer, size_t(length), off_t(start));
        } while (n < 0 && errno == EINTR);
        if (n < 0)
            return tl::unexpected(FileError::fromErrno(errno, QStringLiteral("read"), path));
        if (n != length) {
            FileError error = FileError::fromErrno(EIO, QStringLiteral("read"), path);
            return tl::unexpected(error);
        }
        const void *hit = ::memrchr(buffer, '\n', size_t(length));
        if (hit) {
            keep = start + (static_cast<const char *>(hit) - buffer) + 1;
            break;
        }
        end = start;
    }
    if (keep == total)
        return qint64(0);
    if (auto ok = truncate(*file, keep); !ok)
        return tl::unexpected(ok.error());
    if (auto ok = sync(*file); !ok)
        return tl::unexpected(ok.error());
    return total - keep;
}

FileResult<void> FileSystem::ensureDirectory(const QString &path)
{
    const QString clean = QDir::cleanPath(QDir(path).absolutePath());
    struct stat st;
    if (::stat(encoded(clean).constData(), &st) == 0) {
        if (S_ISDIR(st.st_mode))
            return {};
        return tl::unexpected(FileError::fromErrno(ENOTDIR, QStringLiteral("mkdir"), clean));
    }
    // Create each missing component, outermost first, with 0700.
    const QStringList parts = clean.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QStringList created;
    QString current;
    for (const QString &part : parts) {
        current += QLatin1Char('/') + part;
        if (auto made = makeDirectory(current); !made) {
            if (made.error().kind == FileError::Kind::Exists) {
                if (::stat(encoded(current).constData(), &st) == 0 && S_ISDIR(st.st_mode))
                    continue;
                return tl::unexpected(FileError::fromErrno(ENOTDIR, QStringLiteral("mkdir"), current));
            }
            return tl::unexpected(made.error());
        }
        created.append(current);
    }
    // A new folder's name is durable only once its parent is synced: the innermost first, up
    // to the folder that already existed.
    for (auto it = created.crbegin(); it != created.crend(); ++it)
        if (auto ok = syncDirectory(QFileInfo(*it).absolutePath()); !ok)
            return ok;
    return {};
}

FileResult<void> FileSystem::setPermissions(const QString &path, int mode)
{
    if (::chmod(encoded(path).constData(), mode_t(mode)) < 0)
        return tl::unexpected(FileError::fromErrno(errno, QStringLiteral("chmod"), path));
    return {};
}

FileResult<int> FileSystem::permissions(const QString &path)
{
    struct stat st;
    if (::stat(encoded(path).constData(), &st) < 0)
        return tl::unexpected(FileError::fromErrno(errno, QStringLiteral("stat"), path));
    return int(st.st_mode & 07777);
}

FileResult<QString> FileSystem::moveAside(const QString &path, const QString &suffix)
{
    const QString stamp = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd'T'HHmmsszzz"));
    QString target = QStringLiteral("%1.%2-%3").arg(path, suffix, stamp);
    for (int n = 2; exists(target); ++n)
        target = QStringLiteral("%1.%2-%3-%4").arg(path, suffix, stamp).arg(n);
    if (auto ok = rename(path, target); !ok)
        return tl::unexpected(ok.error());
    if (auto ok = syncDirectory(QFileInfo(path).absolutePath()); !ok)
        return tl::unexpected(ok.error());
    return target;
}

FileResult<FileLock> FileSystem::lockExclusive(const QString &path)
{
    return lock(path, true);
}

FileResult<FileLock> FileSystem::tryLockExclusive(const QString &path)
{
    return lock(path, false);
}

FileResult<void> FileSystem::lockHandle(FileHandle &file)
{
    int rc;
    do {
        rc = ::flock(file.fd(), LOCK_EX);
    } while (rc < 0 && errno == EINTR);
    if (rc < 0)
        return tl::unexpected(FileError::fromErrno(errno, QStringLiteral("lock"), file.path()));
    return {};
}

void FileSystem::unlockHandle(FileHandle &file)
{
    if (file.isOpen())
        (void)::flock(file.fd(), LOCK_UN);
}

FileResult<FileLock> FileSystem::lock(const QString &path, bool wait)
{
    auto file = open(path, Read | Write | Create);
    if (!file)
        return tl::unexpected(file.error());
    int rc;
    do {
        rc = ::flock(file->fd(), LOCK_EX | (wait ? 0 : LOCK_NB));
    } while (rc < 0 && errno == EINTR);
    if (rc < 0)
        return tl::unexpected(FileError::fromErrno(errno, QStringLiteral("lock"), path));
    return FileLock(std::move(*file));
}

} // namespace pacted
