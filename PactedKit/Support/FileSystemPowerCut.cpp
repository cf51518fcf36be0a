#include "PactedKit/Support/FileSystemPowerCut.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace pacted {

namespace {

QString cleanAbsolute(const QString &path)
{
    return QDir::cleanPath(QDir(path).absolutePath());
}

std::optional<QByteArray> readDescriptor(int fd)
{
    QByteArray out;
    char buffer[64 * 1024];
    off_t at = 0;
    for (;;) {
        const ssize_t n = ::pread(fd, buffer, sizeof buffer, at);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return std::nullopt;
        }
        if (n == 0)
            return out;
        out.append(buffer, n);
        at += n;
    }
}

// The bytes of an open file whatever its descriptor was opened for (append-only included).
std::optional<QByteArray> readOpenFile(int fd)
{
    const QByteArray link = "/proc/self/fd/" + QByteArray::number(fd);
    const int reader = ::open(link.constData(), O_RDONLY | O_CLOEXEC);
    if (reader < 0)
        return std::nullopt;
    auto bytes = readDescriptor(reader);
    ::close(reader);
    return bytes;
}

std::optional<QByteArray> readPath(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    auto bytes = readDescriptor(fd);
    ::close(fd);
    return bytes;
}

QStringList namesIn(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                                  QDir::Name);
}

bool writeWhole(const QString &path, const QByteArray &bytes, int mode)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode_t(mode));
    if (fd < 0)
        return false;
    const char *data = bytes.constData();
    qsizetype left = bytes.size();
    bool ok = true;
    while (left > 0) {
        const ssize_t n = ::write(fd, data, size_t(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ok = false;
            break;
        }
        data += n;
        left -= n;
    }
    ok = ::fchmod(fd, mode_t(mode)) == 0 && ok;
    ::close(fd);
    return ok;
}

} // namespace

PowerCutFileSystem::PowerCutFileSystem(QString root) : m_root(cleanAbsolute(root))
{
    QMutexLocker lock(&m_mutex);
    recordRoot();
}

PowerCutFileSystem::~PowerCutFileSystem() = default;

void PowerCutFileSystem::losePowerAfter(qint64 operations)
{
    QMutexLocker lock(&m_mutex);
    m_powerLimit = operations < 0 ? -1 : m_calls + operations;
}

bool PowerCutFileSystem::hasLostPower() const
{
    QMutexLocker lock(&m_mutex);
    return m_powerLimit >= 0 && m_calls >= m_powerLimit;
}

qint64 PowerCutFileSystem::changingCalls() const
{
    QMutexLocker lock(&m_mutex);
    return m_calls;
}

bool PowerCutFileSystem::isUnderRoot(const QString &path) const
{
    const QString clean = cleanAbsolute(path);
    return clean == m_root || clean.startsWith(m_root + QLatin1Char('/'));
}

bool PowerCutFileSystem::admit(const QString &)
{
    const bool on = m_powerLimit < 0 || m_calls < m_powerLimit;
    ++m_calls;
    return on;
}

FileError PowerCutFileSystem::powerLost(const char *operation, const QString &path) const
{
    return FileError::fromErrno(EIO, QString::fromLatin1(operation), path);
}

int PowerCutFileSystem::freshNode(const Identity &identity, bool directory, int mode)
{
    const int id = m_nextNode++;
    Node node;
    node.directory = directory;
    node.mode = mode;
    m_nodes[id] = std::move(node);
    m_live[identity] = id;
    return id;
}

int PowerCutFileSystem::nodeFor(const Identity &identity, bool directory, int mode)
{
    const auto it = m_live.find(identity);
    if (it != m_live.end() && m_nodes[it->second].directory == directory)
        return it->second;
    return freshNode(identity, directory, mode);
}

void PowerCutFileSystem::recordRoot()
{
    m_nodes.clear();
    m_live.clear();
    struct stat st;
    if (::stat(QFile::encodeName(m_root).constData(), &st) != 0) {
        m_rootNode = -1;
        return;
    }
    m_rootNode = freshNode({quint64(st.st_dev), quint64(st.st_ino)}, true, int(st.st_mode & 07777));
    recordFolder(m_root, m_rootNode);
}

// Takes a folder as it is now, with everything below it, as synced.
void PowerCutFileSystem::recordFolder(const QString &path, int node)
{
    std::map<QString, int> names;
    for (const QString &name : namesIn(path)) {
        const QString child = path + QLatin1Char('/') + name;
        struct stat st;
        if (::lstat(QFile::encodeName(child).constData(), &st) != 0)
            continue;
        const Identity identity{quint64(st.st_dev), quint64(st.st_ino)};
        const int mode = int(st.st_mode & 07777);
        if (S_ISDIR(st.st_mode)) {
            const int id = freshNode(identity, true, mode);
            recordFolder(child, id);
            names[name] = id;
        } else if (S_ISREG(st.st_mode)) {
            const int id = freshNode(identity, false, mode);
            m_nodes[id].bytes = readPath(child).value_or(QByteArray());
            m_nodes[id].synced = true;
            names[name] = id;
        }
    }
    m_nodes[node].names = std::move(names);
    m_nodes[node].synced = true;
}

void PowerCutFileSystem::recordSync(int fd, const QString &path)
{
    struct stat st;
    if (::fstat(fd, &st) != 0)
        return;
    const Identity identity{quint64(st.st_dev), quint64(st.st_ino)};
    const int mode = int(st.st_mode & 07777);
    if (S_ISDIR(st.st_mode)) {
        const int id = nodeFor(identity, true, mode);
        // The folder as the descriptor sees it, even when it was renamed since it was opened.
        const QString folder = QStringLiteral("/proc/self/fd/%1").arg(fd);
        std::map<QString, int> names;
        for (const QString &name : namesIn(folder)) {
            struct stat entry;
            if (::lstat(QFile::encodeName(folder + QLatin1Char('/') + name).constData(), &entry) != 0)
                continue;
            if (!S_ISDIR(entry.st_mode) && !S_ISREG(entry.st_mode))
                continue;
            names[name] = nodeFor({quint64(entry.st_dev), quint64(entry.st_ino)}, S_ISDIR(entry.st_mode),
                                  int(entry.st_mode & 07777));
        }
        Node &node = m_nodes[id];
        node.names = std::move(names);
        node.synced = true;
        node.mode = mode;
        return;
    }
    const int id = nodeFor(identity, false, mode);
    Node &node = m_nodes[id];
    node.bytes = readOpenFile(fd).value_or(QByteArray());
    node.synced = true;
    node.mode = mode;
    Q_UNUSED(path);
}

// ------------------------------------------------------------------ primitives

FileResult<FileHandle> PowerCutFileSystem::open(const QString &path, int flags)
{
    const bool changing = flags & (Write | Append | Create | Truncate);
    if (!changing || !isUnderRoot(path))
        return FileSystem::open(path, flags);
    QMutexLocker lock(&m_mutex);
    if (!admit(path))
        return tl::unexpected(powerLost("open", path));
    struct stat st;
    const bool existed = ::lstat(QFile::encodeName(path).constData(), &st) == 0;
    auto file = FileSystem::open(path, flags);
    if (file && (flags & Create) && !existed && ::fstat(file->fd(), &st) == 0)
        freshNode({quint64(st.st_dev), quint64(st.st_ino)}, false, int(st.st_mode & 07777));
    return file;
}

FileResult<void> PowerCutFileSystem::write(FileHandle &file, QByteArrayView bytes)
{
    if (!isUnderRoot(file.path()))
        return FileSystem::write(file, bytes);
    QMutexLocker lock(&m_mutex);
    if (!admit(file.path()))
        return tl::unexpected(powerLost("write", file.path()));
    return FileSystem::write(file, bytes);
}

FileResult<void> PowerCutFileSystem::sync(FileHandle &file)
{
    if (!isUnderRoot(file.path()))
        return FileSystem::sync(file);
    QMutexLocker lock(&m_mutex);
    if (!admit(file.path()))
        return tl::unexpected(powerLost("fsync", file.path()));
    auto synced = FileSystem::sync(file);
    if (synced)
        recordSync(file.fd(), file.path());
    return synced;
}

FileResult<void> PowerCutFileSystem::rename(const QString &from, const QString &to)
{
    if (!isUnderRoot(from) && !isUnderRoot(to))
        return FileSystem::rename(from, to);
    QMutexLocker lock(&m_mutex);
    if (!admit(to))
        return tl::unexpected(powerLost("rename", to));
    return FileSystem::rename(from, to);
}

FileResult<void> PowerCutFileSystem::truncate(FileHandle &file, qint64 size)
{
    if (!isUnderRoot(file.path()))
        return FileSystem::truncate(file, size);
    QMutexLocker lock(&m_mutex);
    if (!admit(file.path()))
        return tl::unexpected(powerLost("truncate", file.path()));
    return FileSystem::truncate(file, size);
}

FileResult<void> PowerCutFileSystem::remove(const QString &path)
{
    if (!isUnderRoot(path))
        return FileSystem::remove(path);
    QMutexLocker lock(&m_mutex);
    if (!admit(path))
        return tl::unexpected(powerLost("remove", path));
    return FileSystem::remove(path);
}

FileResult<void> PowerCutFileSystem::makeDirectory(const QString &path)
{
    if (!isUnderRoot(path))
        return FileSystem::makeDirectory(path);
    QMutexLocker lock(&m_mutex);
    if (!admit(path))
        return tl::unexpected(powerLost("mkdir", path));
    auto made = FileSystem::makeDirectory(path);
    struct stat st;
    if (made && ::lstat(QFile::encodeName(path).constData(), &st) == 0)
        freshNode({quint64(st.st_dev), quint64(st.st_ino)}, true, int(st.st_mode & 07777));
    return made;
}

// ------------------------------------------------------------------ the cut

FileResult<void> PowerCutFileSystem::powerCut(const CutOptions &options)
{
    QMutexLocker lock(&m_mutex);
    if (m_rootNode < 0)
        return tl::unexpected(FileError::fromErrno(ENOENT, QStringLiteral("power cut"), m_root));

    // What the files under root hold now, for pages that reach the disk unsynced.
    std::map<int, QByteArray> current;
    if (options.pageLands) {
        std::vector<QString> folders{m_root};
        while (!folders.empty()) {
            const QString folder = folders.back();
            folders.pop_back();
            for (const QString &name : namesIn(folder)) {
                const QString path = folder + QLatin1Char('/') + name;
                struct stat st;
                if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
                    continue;
                if (S_ISDIR(st.st_mode)) {
                    folders.push_back(path);
                } else if (S_ISREG(st.st_mode)) {
                    const auto it = m_live.find({quint64(st.st_dev), quint64(st.st_ino)});
                    if (it != m_live.end())
                        current[it->second] = readPath(path).value_or(QByteArray());
                }
            }
        }
    }

    const auto survivingBytes = [&](int id, const QString &path) -> QByteArray {
        const Node &node = m_nodes[id];
        const QByteArray synced = node.synced ? node.bytes : QByteArray();
        const auto it = current.find(id);
        if (it == current.end() || it->second == synced)
            return synced;
        const QByteArray &now = it->second;
        QByteArray out;
        out.reserve(now.size());
        bool landed = false;
        for (qint64 at = 0, page = 0; at < now.size(); at += kPageSize, ++page) {
            const qsizetype length = qsizetype(std::min<qint64>(kPageSize, now.size() - at));
            const QByteArrayView newer(now.constData() + at, length);
            QByteArray older = synced.mid(qsizetype(at), length);
            older.append(QByteArray(length - older.size(), '\0'));
            if (newer == QByteArrayView(older)) {
                out.append(older);
            } else if (options.pageLands(path, page)) {
                out.append(newer);
                landed = true;
            } else {
                out.append(older);
            }
        }
        return landed ? out : synced;
    };

    struct Planned
    {
        QString path;
        bool directory = false;
        QByteArray bytes;
        int mode = 0600;
    };
    std::vector<Planned> plan;
    std::function<void(int, const QString &, int)> visit = [&](int id, const QString &path, int depth) {
        const Node &folder = m_nodes[id];
        if (!folder.synced || depth > 64)
            return;
        for (const auto &[name, child] : folder.names) {
            const QString childPath = path + QLatin1Char('/') + name;
            const Node &node = m_nodes[child];
            if (node.directory) {
                plan.push_back({childPath, true, {}, node.mode});
                visit(child, childPath, depth + 1);
            } else {
                plan.push_back({childPath, false, survivingBytes(child, childPath), node.mode});
            }
        }
    };
    visit(m_rootNode, m_root, 0);

    for (const QString &name : namesIn(m_root)) {
        const QString path = m_root + QLatin1Char('/') + name;
        const QFileInfo info(path);
        if (info.isDir() && !info.isSymLink()) {
            QDir(path).removeRecursively();
        } else {
            ::unlink(QFile::encodeName(path).constData());
        }
    }
    FileResult<void> outcome;
    for (const Planned &p : plan) {
        const QByteArray encoded = QFile::encodeName(p.path);
        const bool ok = p.directory ? ::mkdir(encoded.constData(), mode_t(p.mode | 0700)) == 0
                                    : writeWhole(p.path, p.bytes, p.mode);
        if (!ok && outcome)
            outcome = tl::unexpected(FileError::fromErrno(errno, QStringLiteral("power cut"), p.path));
    }
    for (const Planned &p : plan)
        if (p.directory)
            ::chmod(QFile::encodeName(p.path).constData(), mode_t(p.mode));

    recordRoot();
    m_calls = 0;
    m_powerLimit = -1;
    return outcome;
}

} // namespace pacted
