#pragma once

#include "PactedKit/Support/FileSystem.h"

#include <QtCore/QMutex>

#include <functional>
#include <map>
#include <memory>

namespace pacted::test {

// A FileSystem that fails on cue, for testing what a failed or interrupted
// write leaves behind. Calls pass through to the real file system until an
// armed fault comes up.
//
//   auto fs = FaultyFileSystem::install();     // becomes FileSystem::shared()
//   fs->failNth(FaultyFileSystem::Op::Rename, 1);
//   ... code under test ...
//   // the previous FileSystem comes back when `fs`'s guard is destroyed
//
// Faults:
//   Error     the call fails with EIO (or setErrorCode's) and does nothing
//   DiskFull  the call fails with ENOSPC and does nothing
//   Tear      (write only) writes the first `tearBytes` bytes (half when -1),
//             then fails with EIO, like a crash or pulled plug mid-write
class FaultyFileSystem : public FileSystem
{
public:
    enum class Op { Open, Write, Sync, Rename, Truncate, Read, Remove };
    enum class Fault { Error, DiskFull, Tear };

    // Arms a fault for the nth call (1 = the next one) of `op`, counted from
    // now. With `pathContains`, only calls on matching paths count.
    void failNth(Op op, int n, Fault fault = Fault::Error, qint64 tearBytes = -1,
                 const QString &pathContains = QString());
    // Every call of `op` fails (until clear()).
    void failAll(Op op, Fault fault = Fault::Error);
    // Injected faults fail with this errno in place of EIO (ENOSPC for
    // DiskFull stays), e.g. EACCES or EROFS.
    void setErrorCode(int code);
    // Called with (op, path) before each primitive runs, faulty or not.
    std::function<void(Op, const QString &)> observe;
    void clear();
    // Calls of `op` seen so far (failed ones included).
    int calls(Op op) const;
    // "open", "write", "fsync", ...
    static const char *opName(Op op);

    FileResult<FileHandle> open(const QString &path, int flags) override;
    FileResult<void> write(FileHandle &file, QByteArrayView bytes) override;
    FileResult<void> sync(FileHandle &file) override;
    FileResult<void> rename(const QString &from, const QString &to) override;
    FileResult<void> truncate(FileHandle &file, qint64 size) override;
    FileResult<QByteArray> readAll(const QString &path) override;
    FileResult<void> remove(const QString &path) override;

    // Installs a new FaultyFileSystem as FileSystem::shared() for the guard's
    // lifetime.
    class Installed
    {
    public:
        Installed();
        ~Installed();
        Installed(const Installed &) = delete;
        Installed &operator=(const Installed &) = delete;
        FaultyFileSystem *operator->() const { return m_fs.get(); }
        FaultyFileSystem &operator*() const { return *m_fs; }

    private:
        std::shared_ptr<FaultyFileSystem> m_fs;
        std::shared_ptr<FileSystem> m_previous;
    };
    static std::unique_ptr<Installed> install() { return std::make_unique<Installed>(); }

private:
    struct Armed
    {
        int remaining = 0; // calls to let through before failing; -1: always fail
        Fault fault = Fault::Error;
        qint64 tearBytes = -1;
        QString pathContains;
        bool active = false;
    };

    // The fault to inject for this call, if any (counts the call).
    std::optional<Armed> check(Op op, const QString &path);
    FileError injected(Fault fault, const char *operation, const QString &path) const;

    mutable QMutex m_mutex;
    std::map<Op, Armed> m_armed;
    std::map<Op, int> m_calls;
    int m_errorCode = 0;
};

} // namespace pacted::test
