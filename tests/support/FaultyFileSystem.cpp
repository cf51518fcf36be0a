#include "tests/support/FaultyFileSystem.h"

#include <cerrno>

namespace pacted::test {

void FaultyFileSystem::failNth(Op op, int n, Fault fault, qint64 tearBytes, const QString &pathContains)
{
    QMutexLocker lock(&m_mutex);
    m_armed[op] = Armed{std::max(0, n - 1), fault, tearBytes, pathContains, true};
}

void FaultyFileSystem::failAll(Op op, Fault fault)
{
    QMutexLocker lock(&m_mutex);
    m_armed[op] = Armed{-1, fault, -1, QString(), true};
}

void FaultyFileSystem::clear()
{
    QMutexLocker lock(&m_mutex);
    m_armed.clear();
    m_errorCode = 0;
}

int FaultyFileSystem::calls(Op op) const
{
    QMutexLocker lock(&m_mutex);
    auto it = m_calls.find(op);
    return it == m_calls.end() ? 0 : it->second;
}

const char *FaultyFileSystem::opName(Op op)
{
    switch (op) {
    case Op::Open: return "open";
    case Op::Write: return "write";
    case Op::Sync: return "fsync";
    case Op::Rename: return "rename";
    case Op::Truncate: return "truncate";
    case Op::Read: return "read";
    case Op::Remove: return "remove";
    }
    return "?";
}

void FaultyFileSystem::setErrorCode(int code)
{
    QMutexLocker lock(&m_mutex);
    m_errorCode = code;
}

std::optional<FaultyFileSystem::Armed> FaultyFileSystem::check(Op op, const QString &path)
{
    if (observe)
        observe(op, path);
    QMutexLocker lock(&m_mutex);
    ++m_calls[op];
    auto it = m_armed.find(op);
    if (it == m_armed.end() || !it->second.active)
        return std::nullopt;
    Armed &armed = it->second;
    if (!armed.pathContains.isEmpty() && !path.contains(armed.pathContains))
        return std::nullopt;
    if (armed.remaining < 0)
        return armed;
    if (armed.remaining > 0) {
        --armed.remaining;
        return std::nullopt;
    }
    armed.active = false; // fires once
    return armed;
}

FileError FaultyFileSystem::injected(Fault fault, const char *operation, const QString &path) const
{
    QMutexLocker lock(&m_mutex);
    int code = m_errorCode != 0 ? m_errorCode : EIO;
    if (fault == Fault::DiskFull)
        code = ENOSPC;
    return FileError::fromErrno(code, QString::fromLatin1(operation), path);
}

FileResult<FileHandle> FaultyFileSystem::open(const QString &path, int flags)
{
    if (auto fault = check(Op::Open, path))
        return tl::unexpected(injected(fault->fault, opName(Op::Open), path));
    return FileSystem::open(path, flags);
}

FileResult<void> FaultyFileSystem::write(FileHandle &file, QByteArrayView bytes)
{
    if (auto fault = check(Op::Write, file.path())) {
        if (fault->fault == Fault::Tear) {
            const qint64 part = fault->tearBytes < 0 ? bytes.size() / 2
                                                     : std::min<qint64>(fault->tearBytes, bytes.size());
            if (auto ok = FileSystem::write(file, bytes.first(part)); !ok)
                return ok;
        }
        return tl::unexpected(injected(fault->fault, opName(Op::Write), file.path()));
    }
    return FileSystem::write(file, bytes);
}

FileResult<void> FaultyFileSystem::sync(FileHandle &file)
{
    if (auto fault = check(Op::Sync, file.path()))
        return tl::unexpected(injected(fault->fault, opName(Op::Sync), file.path()));
    return FileSystem::sync(file);
}

FileResult<void> FaultyFileSystem::rename(const QString &from, const QString &to)
{
    if (auto fault = check(Op::Rename, to))
        return tl::unexpected(injected(fault->fault, opName(Op::Rename), to));
    return FileSystem::rename(from, to);
}

FileResult<void> FaultyFileSystem::truncate(FileHandle &file, qint64 size)
{
    if (auto fault = check(Op::Truncate, file.path()))
        return tl::unexpected(injected(fault->fault, opName(Op::Truncate), file.path()));
    return FileSystem::truncate(file, size);
}

FileResult<QByteArray> FaultyFileSystem::readAll(const QString &path)
{
    if (auto fault = check(Op::Read, path))
        return tl::unexpected(injected(fault->fault, opName(Op::Read), path));
    return FileSystem::readAll(path);
}

FileResult<void> FaultyFileSystem::remove(const QString &path)
{
    if (auto fault = check(Op::Remove, path))
        return tl::unexpected(injected(fault->fault, opName(Op::Remove), path));
    return FileSystem::remove(path);
}

FaultyFileSystem::Installed::Installed() : m_fs(std::make_shared<FaultyFileSystem>())
{
    m_previous = FileSystem::setShared(m_fs);
}

FaultyFileSystem::Installed::~Installed()
{
    FileSystem::setShared(m_previous);
}

} // namespace pacted::test
