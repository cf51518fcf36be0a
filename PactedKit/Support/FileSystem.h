#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QByteArrayView>
#include <QtCore/QString>

#include <tl/expected.hpp>

#include <memory>

namespace pacted {

// A failed file operation: what was tried, on which path, and the errno.
struct FileError
{
    enum class Kind {
        NotFound,         // ENOENT
        PermissionDenied, // EACCES, EPERM, EROFS
        DiskFull,         // ENOSPC, EDQUOT
        Exists,           // EEXIST
        Locked,           // EWOULDBLOCK on a non-blocking lock
        ShortWrite,       // the device took fewer bytes than given and then stopped
        Io,               // anything else
    };

    Kind kind = Kind::Io;
    int code = 0;        // errno, 0 when there was none
    QString operation;   // "open", "write", "fsync", "rename", ...
    QString path;

    static FileError fromErrno(int code, const QString &operation, const QString &path);
    // "<operation> <path>: <system message>", for logs. Paths are public
    // (they carry user ids, never user text).
    QString description() const;
};

template<typename T>
using FileResult = tl::expected<T, FileError>;

// An open file descriptor, closed on destruction. Move-only.
class FileHandle
{
public:
    FileHandle() = default;
    FileHandle(int fd, QString path) : m_fd(fd), m_path(std::move(path)) {}
    FileHandle(FileHandle &&other) noexcept;
    FileHandle &operator=(FileHandle &&other) noexcept;
    FileHandle(const FileHandle &) = delete;
    FileHandle &operator=(const FileHandle &) = delete;
    ~FileHandle();

    bool isOpen() const { return m_fd >= 0; }
    int fd() const { return m_fd; }
    const QString &path() const { return m_path; }
    void close();

private:
    int m_fd = -1;
    QString m_path;
};

// An exclusive advisory lock (flock) on a file, released on destruction.
// Move-only. flock locks belong to the open file, so two FileLocks on the
// same path exclude each other even inside one process.
class FileLock
{
public:
    FileLock() = default;
    explicit FileLock(FileHandle handle) : m_handle(std::move(handle)) {}
    FileLock(FileLock &&) noexcept = default;
    FileLock &operator=(FileLock &&) noexcept = default;
    ~FileLock() = default; // closing the descriptor drops the lock

    bool isLocked() const { return m_handle.isOpen(); }
    const QString &path() const { return m_handle.path(); }
    void unlock() { m_handle.close(); }

private:
    FileHandle m_handle;
};

// The one file-operations layer of the app. Every file the app writes goes
// through FileSystem::shared(), so tests can swap in a subclass that fails a
// chosen write, fsync or rename, tears a write, or reports a full disk.
//
// The primitives (open, write, sync, rename, truncate, readAll, remove) are
// virtual and thin over POSIX; the composed operations are built only from
// them, so an injected fault shows up exactly where a real one would.
//
// Guarantees of the composed operations:
// - writeAtomically: afterwards the target holds either its old bytes or all
//   the new ones, never a mix, even if the process dies or a step fails. The
//   temp file is 0600 in the same folder; on failure it is removed.
// - appendDurably: reports success only after the whole line is written and
//   fsynced. On failure it cuts the file back to its size before the call;
//   only a crash (or a failed cut) can leave a torn last line, which
//   repairTornTail removes: journals call it when they open the file.
//   Appends assume one writer at a time (take lockExclusive for journals).
// - ensureDirectory: creates missing folders 0700 and syncs the parent of
//   each, so a folder made here survives a power cut.
// - removeDurably: the name is gone for good once it reports success (the
//   folder is synced after the unlink).
// Files the layer creates are 0600.
class FileSystem
{
public:
    enum OpenFlag {
        Read = 0x1,
        Write = 0x2,
        Append = 0x4,    // every write goes to the end
        Create = 0x8,    // create 0600 when missing
        Truncate = 0x10,
        Exclusive = 0x20, // with Create: fail when it exists
        Directory = 0x40, // open a folder (for fsync)
    };

    virtual ~FileSystem();

    // The process-wide instance. Tests swap it with setShared (and restore the
    // previous one, which setShared returns) while no other thread is in the
    // middle of a file operation.
    static FileSystem &shared();
    static std::shared_ptr<FileSystem> setShared(std::shared_ptr<FileSystem> fileSystem);

    // --- primitives ---
    virtual FileResult<FileHandle> open(const QString &path, int flags);
    // Writes all of `bytes` (retrying on EINTR and short writes).
    virtual FileResult<void> write(FileHandle &file, QByteArrayView bytes);
    virtual FileResult<void> sync(FileHandle &file);
    virtual FileResult<void> rename(const QString &from, const QString &to);
    virtual FileResult<void> truncate(FileHandle &file, qint64 size);
    virtual FileResult<QByteArray> readAll(const QString &path);
    virtual FileResult<void> remove(const QString &path);
    // mkdir with 0700.
    virtual FileResult<void> makeDirectory(const QString &path);
    virtual bool exists(const QString &path);
    virtual FileResult<qint64> size(const QString &path);

    // --- composed operations ---
    FileResult<void> writeAtomically(const QString &path, QByteArrayView bytes);
    FileResult<void> appendDurably(const QString &path, QByteArrayView bytes);
    // Cuts the file back to just after its last newline (to empty when it has
    // none). Returns the number of bytes removed (0: nothing to repair).
    // A missing file is not an error (0).
    FileResult<qint64> repairTornTail(const QString &path);
    FileResult<void> syncDirectory(const QString &path);
    FileResult<void> removeDurably(const QString &path);
    FileResult<void> ensureDirectory(const QString &path);
    // chmod; for folders and files the app owns.
    FileResult<void> setPermissions(const QString &path, int mode);
    // The permission bits (e.g. 0600) of a file or folder.
    FileResult<int> permissions(const QString &path);
    // Moves a file aside to "<path>.<suffix>-<timestamp>" (for unreadable
    // files kept for inspection), durably; returns the new path.
    FileResult<QString> moveAside(const QString &path, const QString &suffix);

    // Blocks until this process holds an exclusive flock on `path` (created
    // 0600 when missing). Use a separate ".lock" file next to a journal.
    FileResult<FileLock> lockExclusive(const QString &path);
    // Like lockExclusive, but fails at once with Kind::Locked when held elsewhere.
    FileResult<FileLock> tryLockExclusive(const QString &path);
    // The same lock on a file kept open between uses: blocks until held; unlockHandle lets
    // it go and keeps the descriptor.
    FileResult<void> lockHandle(FileHandle &file);
    void unlockHandle(FileHandle &file);

private:
    FileResult<FileLock> lock(const QString &path, bool wait);
};

} // namespace pacted
