#pragma once

// A FileSystem for the storage tests that fails chosen primitives on chosen paths.

#include "PactedKit/Support/FileSystem.h"

#include <QtCore/QString>

#include <cerrno>
#include <functional>
#include <memory>

namespace pacted::test {

class StorageFaultyFileSystem : public FileSystem
{
public:
    enum class Op { open, write, sync, rename, truncate, readAll };

    // Fails the next `times` calls of `op` whose path contains `pathPart` with `err`
    // (times < 0: every call). For writes, `keep` bytes are written before the failure
    // (a torn write).
    struct Fault {
        Op op;
        QString pathPart;
        int times = 1;
        int err = EIO;
        qsizetype keep = 0;
        int openFlagsMask = 0; // open only: fail only opens whose flags intersect this (0: any)
    };

    void add(Fault fault) { m_faults.push_back(std::move(fault)); }
    void clear() { m_faults.clear(); }
    // Called with (op, path) before each primitive runs.
    std::function<void(Op, const QString &)> observe;

    FileResult<FileHandle> open(const QString &path, int flags) override
    {
        if (observe)
            observe(Op::open, path);
        if (auto f = take(Op::open, path, flags))
            return tl::unexpected(FileError::fromErrno(f->err, QStringLiteral("open"), path));
        return FileSystem::open(path, flags);
    }
    FileResult<void> write(FileHandle &file, QByteArrayView bytes) override
    {
        if (observe)
            observe(Op::write, file.path());
        if (auto f = take(Op::write, file.path())) {
            if (f->keep > 0)
                (void)FileSystem::write(file, bytes.first(std::min(f->keep, bytes.size())));
            return tl::unexpected(FileError::fromErrno(f->err, QStringLiteral("write"), file.path()));
        }
        return FileSystem::write(file, bytes);
    }
    FileResult<void> sync(FileHandle &file) override
    {
        if (observe)
            observe(Op::sync, file.path());
        if (auto f = take(Op::sync, file.path()))
            return tl::unexpected(FileError::fromErrno(f->err, QStringLiteral("fsync"), file.path()));
        return FileSystem::sync(file);
    }
    FileResult<void> rename(const QString &from, const QString &to) override
    {
        if (observe)
            observe(Op::rename, to);
        if (auto f = take(Op::rename, to))
            return tl::unexpected(FileError::fromErrno(f->err, QStringLiteral("rename"), to));
        return FileSystem::rename(from, to);
    }
    FileResult<void> truncate(FileHandle &file, qint64 size) override
    {
        if (observe)
            observe(Op::truncate, file.path());
        if (auto f = take(Op::truncate, file.path()))
            return tl::unexpected(FileError::fromErrno(f->err, QStringLiteral("truncate"), file.path()));
        return FileSystem::truncate(file, size);
    }
    FileResult<QByteArray> readAll(const QString &path) override
    {
        if (observe)
            observe(Op::readAll, path);
        if (auto f = take(Op::readAll, path))
            return tl::unexpected(FileError::fromErrno(f->err, QStringLiteral("read"), path));
        return FileSystem::readAll(path);
    }

private:
    std::optional<Fault> take(Op op, const QString &path, int flags = 0)
    {
        for (auto it = m_faults.begin(); it != m_faults.end(); ++it) {
            if (it->op != op || !path.contains(it->pathPart))
                continue;
            if (op == Op::open && it->openFlagsMask != 0 && !(flags & it->openFlagsMask))
                continue;
            Fault f = *it;
            if (it->times > 0 && --it->times == 0)
                m_faults.erase(it);
            return f;
        }
        return std::nullopt;
    }

    std::vector<Fault> m_faults;
};

// Installs a faulty file system for the scope of a test and restores the previous one.
struct ScopedFaultyFileSystem {
    std::shared_ptr<StorageFaultyFileSystem> fs = std::make_shared<StorageFaultyFileSystem>();
    std::shared_ptr<FileSystem> previous = FileSystem::setShared(fs);
    ~ScopedFaultyFileSystem() { FileSystem::setShared(previous); }
    StorageFaultyFileSystem *operator->() { return fs.get(); }
};

} // namespace pacted::test
