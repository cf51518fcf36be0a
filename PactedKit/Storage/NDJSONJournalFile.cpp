#include "PactedKit/Storage/NDJSONJournalFile.h"

#include "PactedKit/Storage/DataProtection.h"
#include "PactedKit/Support/FileSystem.h"
#include "PactedKit/Support/Log.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QScopeGuard>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace pacted {

namespace {

const Logger &journalLog()
{
    static const Logger log("app.pacted.storage", "journal");
    return log;
}

// Reads up to `count` bytes at `offset` (count < 0: to the end of the file).
std::optional<QByteArray> preadFrom(const FileHandle &file, std::uint64_t offset, std::int64_t count)
{
    QByteArray out;
    char buffer[64 * 1024];
    std::uint64_t at = offset;
    for (;;) {
        size_t want = sizeof buffer;
        if (count >= 0) {
            const std::int64_t left = count - out.size();
            if (left <= 0)
                break;
            want = std::min<size_t>(want, size_t(left));
        }
        const ssize_t n = ::pread(file.fd(), buffer, want, off_t(at));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return std::nullopt;
        }
        if (n == 0)
            break;
        out.append(buffer, n);
        at += std::uint64_t(n);
    }
    return out;
}

} // namespace

NDJSONJournalFile::NDJSONJournalFile(QString filePath, QString label, DurableNDJSONTailPolicy policy)
    : m_filePath(std::move(filePath))
    , m_checkpointPath(m_filePath + QStringLiteral(".checkpoint"))
    , m_lockPath(m_filePath + QStringLiteral(".lock"))
    , m_label(std::move(label))
    , m_policy(policy)
{
    // Opening never fails: a folder that cannot be made shows up as a failed append later.
    PactedDataProtection::ensureDirectoryExists(QFileInfo(m_filePath).absolutePath());
    PactedDataProtection::applyOwnerOnlyPermissions(m_filePath);
    PactedDataProtection::applyOwnerOnlyPermissions(m_checkpointPath);
}

DurableNDJSONReadStats NDJSONJournalFile::readStats() const
{
    std::lock_guard guard(m_mutex);
    return m_stats;
}

void NDJSONJournalFile::forgetCheckpoint()
{
    std::lock_guard guard(m_mutex);
    m_cachedCheckpoint.reset();
}

std::optional<JournalCheckpoint> NDJSONJournalFile::cachedCheckpoint() const
{
    std::lock_guard guard(m_mutex);
    return m_cachedCheckpoint;
}

namespace {

JournalFileIdentity identityOf(const struct stat &st)
{
    JournalFileIdentity identity;
    identity.kind = JournalFileIdentity::Kind::present;
    identity.size = std::uint64_t(st.st_size);
    identity.device = std::uint64_t(st.st_dev);
    identity.inode = std::uint64_t(st.st_ino);
    return identity;
}

bool sameFile(const JournalFileIdentity &a, const JournalFileIdentity &b)
{
    return a.kind == JournalFileIdentity::Kind::present && b.kind == JournalFileIdentity::Kind::present
        && a.device == b.device && a.inode == b.inode;
}

// The checkpoint file always holds this many bytes (its JSON, a line feed, spaces), so an
// in-place write replaces all of it and never needs a truncation.
constexpr qsizetype kCheckpointFileSize = 512;

} // namespace

JournalFileIdentity NDJSONJournalFile::fileIdentity() const
{
    JournalFileIdentity identity;
    struct stat st;
    if (::stat(QFile::encodeName(m_filePath).constData(), &st) != 0) {
        identity.kind = errno == ENOENT ? JournalFileIdentity::Kind::absent : JournalFileIdentity::Kind::unavailable;
        return identity;
    }
    return identityOf(st);
}

// ------------------------------------------------------------ kept-open files

bool NDJSONJournalFile::lockFile()
{
    FileSystem &fs = FileSystem::shared();
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (!m_lockFile.isOpen()) {
            auto file = fs.open(m_lockPath, FileSystem::Read | FileSystem::Write | FileSystem::Create);
            struct stat st;
            if (!file || ::fstat(file->fd(), &st) != 0) {
                journalLog().warning(QStringLiteral("%1: lock failed: %2")
                                         .arg(m_label, file ? QStringLiteral("stat") : file.error().description()));
                return false;
            }
            m_lockFile = std::move(*file);
            m_lockFileIdentity = identityOf(st);
            applyOwnerOnly(m_lockPath);
        }
        if (auto locked = fs.lockHandle(m_lockFile); !locked) {
            journalLog().warning(QStringLiteral("%1: lock failed: %2").arg(m_label, locked.error().description()));
            m_lockFile.close();
            return false;
        }
        // A lock file removed or replaced since it was opened excludes no one: open it again.
        struct stat st;
        if (::stat(QFile::encodeName(m_lockPath).constData(), &st) == 0 && sameFile(identityOf(st), m_lockFileIdentity))
            return true;
        m_lockFile.close();
    }
    return false;
}

void NDJSONJournalFile::unlockFile()
{
    FileSystem::shared().unlockHandle(m_lockFile);
}

FileHandle *NDJSONJournalFile::journalHandle(const JournalFileIdentity &identity)
{
    if (m_journalFile.isOpen() && sameFile(m_journalFileIdentity, identity))
        return &m_journalFile;
    m_journalFile.close();
    auto file = FileSystem::shared().open(m_filePath, FileSystem::Read | FileSystem::Write | FileSystem::Append);
    struct stat st;
    if (!file || ::fstat(file->fd(), &st) != 0 || !sameFile(identityOf(st), identity))
        return nullptr;
    m_journalFile = std::move(*file);
    m_journalFileIdentity = identityOf(st);
    return &m_journalFile;
}

void NDJSONJournalFile::closeFiles()
{
    m_journalFile.close();
    m_checkpointFile.close();
    m_cachedCheckpoint.reset();
}

// ------------------------------------------------------------------ reads

std::optional<QByteArray> NDJSONJournalFile::readWholeJournal()
{
    auto bytes = FileSystem::shared().readAll(m_filePath);
    if (!bytes)
        return std::nullopt;
    ++m_stats.fullFileReads;
    return std::move(*bytes);
}

std::optional<QByteArray> NDJSONJournalFile::readJournalSuffix(const JournalFileIdentity &identity,
                                                               std::uint64_t offset)
{
    FileHandle *file = journalHandle(identity);
    if (!file)
        return std::nullopt;
    auto bytes = preadFrom(*file, offset, -1);
    if (!bytes)
        return std::nullopt;
    ++m_stats.suffixReads;
    m_stats.suffixBytesRead += bytes->size();
    return bytes;
}

std::optional<QByteArray> NDJSONJournalFile::readJournalRange(const JournalFileIdentity &identity,
                                                              std::uint64_t offset, std::int64_t count)
{
    if (count < 0)
        return std::nullopt;
    FileHandle *file = journalHandle(identity);
    if (!file)
        return std::nullopt;
    auto bytes = preadFrom(*file, offset, count);
    if (!bytes || bytes->size() != count)
        return std::nullopt;
    ++m_stats.suffixReads;
    m_stats.suffixBytesRead += count;
    return bytes;
}

// ------------------------------------------------------------ checkpoints

bool NDJSONJournalFile::verifyTailDigest(const JournalFileIdentity &identity, const JournalCheckpoint &cp)
{
    if (cp.tailByteCount == 0)
        return cp.validatedOffset == 0 && cp.tailDigest == kFnv1a64OffsetBasis;
    const auto tail =
        readJournalRange(identity, cp.validatedOffset - cp.tailByteCount, std::int64_t(cp.tailByteCount));
    // The validated bytes end a line.
    return tail && tail->endsWith('\n') && fnv1a64(*tail) == cp.tailDigest;
}

std::optional<JournalCheckpoint> NDJSONJournalFile::loadCheckpoint(const JournalFileIdentity &identity)
{
    if (!m_cachedCheckpoint) {
        auto bytes = FileSystem::shared().readAll(m_checkpointPath);
        if (!bytes)
            return std::nullopt;
        m_cachedCheckpoint = JournalCheckpoint::decode(*bytes);
        if (!m_cachedCheckpoint)
            return std::nullopt;
    }
    const JournalCheckpoint cp = *m_cachedCheckpoint;
    const bool valid = cp.device == identity.device && cp.inode == identity.inode
        && identity.size >= cp.validatedOffset
        && cp.tailByteCount == std::min(cp.validatedOffset, JournalCheckpoint::kTailWindow)
        && verifyTailDigest(identity, cp);
    if (!valid) {
        m_cachedCheckpoint.reset();
        return std::nullopt;
    }
    return cp;
}

std::optional<JournalCheckpoint> NDJSONJournalFile::checkpointFromFile(const JournalFileIdentity &identity)
{
    const std::uint64_t n = std::min(identity.size, JournalCheckpoint::kTailWindow);
    QByteArray tail;
    if (identity.size > 0) {
        auto bytes = readJournalRange(identity, identity.size - n, std::int64_t(n));
        if (!bytes)
            return std::nullopt;
        tail = std::move(*bytes);
    }
    return JournalCheckpoint::fromTail(identity.size, identity.device, identity.inode, tail);
}

// In place and without a sync (see the class comment); the file keeps one fixed size.
bool NDJSONJournalFile::writeCheckpoint(const JournalCheckpoint &checkpoint)
{
    FileSystem &fs = FileSystem::shared();
    if (!m_checkpointFile.isOpen()) {
        auto file = fs.open(m_checkpointPath, FileSystem::Write | FileSystem::Create);
        if (!file) {
            journalLog().warning(QStringLiteral("%1: checkpoint not written: %2").arg(m_label, file.error().description()));
            m_cachedCheckpoint.reset();
            return false;
        }
        m_checkpointFile = std::move(*file);
        applyOwnerOnly(m_checkpointPath);
    }
    QByteArray bytes = checkpoint.encode();
    bytes.append('\n');
    if (bytes.size() < kCheckpointFileSize)
        bytes.append(QByteArray(kCheckpointFileSize - bytes.size(), ' '));
    FileResult<void> written;
    if (::lseek(m_checkpointFile.fd(), 0, SEEK_SET) != 0)
        written = tl::unexpected(FileError::fromErrno(errno, QStringLiteral("seek"), m_checkpointPath));
    else
        written = fs.write(m_checkpointFile, bytes);
    if (!written) {
        journalLog().warning(QStringLiteral("%1: checkpoint not written: %2").arg(m_label, written.error().description()));
        m_checkpointFile.close();
        m_cachedCheckpoint.reset();
        return false;
    }
    m_cachedCheckpoint = checkpoint;
    return true;
}

// Temp file (0600), fsync, rename over the target, fsync of the folder: after a power loss the
// target holds its old bytes or all the new ones, never an empty or partial file.
bool NDJSONJournalFile::writeAtomicallySynced(const QString &path, QByteArrayView bytes)
{
    auto ok = FileSystem::shared().writeAtomically(path, bytes);
    if (!ok) {
        journalLog().warning(QStringLiteral("%1: atomic write failed: %2").arg(m_label, ok.error().description()));
        return false;
    }
    applyOwnerOnly(path);
    return true;
}

void NDJSONJournalFile::applyOwnerOnly(const QString &path)
{
    PactedDataProtection::applyOwnerOnlyPermissions(path);
}

// ----------------------------------------------------------------- append

NDJSONJournalFile::Inspection NDJSONJournalFile::inspectTail(const LineSink &decodes)
{
    Inspection result;
    const JournalFileIdentity identity = fileIdentity();
    if (identity.kind == JournalFileIdentity::Kind::unavailable)
        return result;
    if (identity.kind == JournalFileIdentity::Kind::absent) {
        m_cachedCheckpoint.reset();
        result.kind = Inspection::Kind::absent;
        result.tail = JournalTail::clean();
        return result;
    }
    result.identity = identity;
    const auto checkpoint = loadCheckpoint(identity);
    if (checkpoint && checkpoint->validatedOffset == identity.size) {
        result.kind = Inspection::Kind::present;
        result.tail = JournalTail::clean();
        return result;
    }
    // With a checkpoint below the size only the bytes written since are read; without a valid
    // one, the whole file.
    const bool suffixOnly = checkpoint && checkpoint->validatedOffset < identity.size;
    const std::uint64_t from = suffixOnly ? checkpoint->validatedOffset : 0;
    const auto bytes = suffixOnly ? readJournalSuffix(identity, from) : readWholeJournal();
    if (!bytes)
        return result;
    const auto tail = parseNDJSONLines(*bytes, decodes);
    if (!tail)
        return result;
    result.kind = Inspection::Kind::present;
    result.tail = *tail;
    if (tail->kind == JournalTail::Kind::tornAt)
        result.tail.offset += from;
    return result;
}

bool NDJSONJournalFile::append(const QByteArray &line, const LineSink &decodes)
{
    std::lock_guard guard(m_mutex);
    if (!lockFile())
        return false;
    const auto unlock = qScopeGuard([this] { unlockFile(); });

    QByteArray bytes = line;
    bytes.append('\n');

    const Inspection inspection = inspectTail(decodes);
    if (inspection.kind == Inspection::Kind::unavailable) {
        closeFiles();
        return false;
    }
    if (m_policy == DurableNDJSONTailPolicy::failClosed && !inspection.tail.isClean()) {
        journalLog().warning(QStringLiteral("%1: refusing to append after an imperfect last line").arg(m_label));
        return false;
    }

    JournalFileIdentity after;
    if (inspection.kind == Inspection::Kind::absent) {
        if (!writeAtomicallySynced(m_filePath, bytes)) {
            closeFiles();
            return false;
        }
        after = fileIdentity();
        if (after.kind != JournalFileIdentity::Kind::present) {
            closeFiles();
            return false;
        }
    } else {
        auto fs = &FileSystem::shared();
        FileHandle *file = journalHandle(inspection.identity);
        if (!file) {
            closeFiles();
            return false;
        }
        std::uint64_t end = inspection.identity.size;
        switch (inspection.tail.kind) {
        case JournalTail::Kind::unterminated:
            bytes.prepend('\n');
            break;
        case JournalTail::Kind::tornAt:
            if (!fs->truncate(*file, qint64(inspection.tail.offset))) {
                closeFiles();
                return false;
            }
            end = inspection.tail.offset;
            journalLog().info(QStringLiteral("%1: cut a torn last line of %2 bytes")
                                  .arg(m_label)
                                  .arg(inspection.identity.size - inspection.tail.offset));
            break;
        case JournalTail::Kind::clean:
            break;
        }
        // O_APPEND: the write lands at the (possibly just truncated) end.
        if (!fs->write(*file, bytes) || !fs->sync(*file)) {
            closeFiles();
            return false;
        }
        // The lock is held, so the file is exactly what this append made of it.
        after = inspection.identity;
        after.size = end + std::uint64_t(bytes.size());
    }

    // The line is on stable storage from here on; a failure below only costs the next
    // append a whole-file read.
    const auto checkpoint = checkpointFromFile(after);
    if (!checkpoint) {
        m_cachedCheckpoint.reset();
        return false;
    }
    return writeCheckpoint(*checkpoint);
}

// ----------------------------------------------------------------- replay

NDJSONJournalFile::ReplayOutcome NDJSONJournalFile::replay(const LineSink &take)
{
    std::lock_guard guard(m_mutex);
    if (fileIdentity().kind == JournalFileIdentity::Kind::absent) {
        m_cachedCheckpoint.reset();
        return ReplayOutcome::readable;
    }
    // Hold the lock so a half-written line of another process is never read as torn.
    if (!lockFile()) {
        m_cachedCheckpoint.reset();
        return ReplayOutcome::unreadable;
    }
    const auto unlock = qScopeGuard([this] { unlockFile(); });
    removeLeftoverTempFiles();
    return replayLocked(take);
}

// An atomic write killed before its rename leaves its hidden temp file behind; with the lock
// held no write of ours is under way, so such leftovers can go.
void NDJSONJournalFile::removeLeftoverTempFiles()
{
    const QFileInfo info(m_filePath);
    const QDir folder = info.absoluteDir();
    const QStringList leftovers = folder.entryList(
        {QStringLiteral(".%1.tmp-*").arg(info.fileName()), QStringLiteral(".%1.checkpoint.tmp-*").arg(info.fileName())},
        QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &name : leftovers)
        (void)FileSystem::shared().remove(folder.filePath(name));
}

NDJSONJournalFile::ReplayOutcome NDJSONJournalFile::replayLocked(const LineSink &take)
{
    const JournalFileIdentity identity = fileIdentity();
    if (identity.kind == JournalFileIdentity::Kind::unavailable) {
        m_cachedCheckpoint.reset();
        return ReplayOutcome::unreadable;
    }
    if (identity.kind == JournalFileIdentity::Kind::absent) {
        m_cachedCheckpoint.reset();
        return ReplayOutcome::readable;
    }
    const auto bytes = readWholeJournal();
    if (!bytes) {
        m_cachedCheckpoint.reset();
        return ReplayOutcome::unreadable;
    }
    const auto tail = parseNDJSONLines(*bytes, take);
    if (!tail) {
        m_cachedCheckpoint.reset();
        journalLog().warning(QStringLiteral("%1: a complete line does not decode; journal is corrupt").arg(m_label));
        return ReplayOutcome::corrupt;
    }
    if (tail->isClean()) {
        writeCheckpoint(JournalCheckpoint::fromTail(identity.size, identity.device, identity.inode, *bytes));
        return ReplayOutcome::readable;
    }
    // A torn tail is a line that was never acknowledged, unless a valid checkpoint vouches for
    // bytes past its start: then an acknowledged line was damaged afterwards.
    if (tail->kind == JournalTail::Kind::tornAt) {
        const auto checkpoint = loadCheckpoint(identity);
        if (checkpoint && checkpoint->validatedOffset > tail->offset) {
            m_cachedCheckpoint.reset();
            journalLog().warning(QStringLiteral("%1: an acknowledged last line does not decode; journal is corrupt")
                                     .arg(m_label));
            return ReplayOutcome::corrupt;
        }
    }
    m_cachedCheckpoint.reset();
    return ReplayOutcome::readable;
}

// ---------------------------------------------------------------- rewrite

bool NDJSONJournalFile::rewrite(const QByteArray &buffer)
{
    std::lock_guard guard(m_mutex);
    if (!lockFile()) {
        m_cachedCheckpoint.reset();
        return false;
    }
    const auto unlock = qScopeGuard([this] { unlockFile(); });
    return rewriteLocked(buffer);
}

bool NDJSONJournalFile::rewriteLocked(const QByteArray &buffer)
{
    // The journal kept open is the old file from here on.
    m_journalFile.close();
    if (!writeAtomicallySynced(m_filePath, buffer)) {
        m_cachedCheckpoint.reset();
        return false;
    }
    const JournalFileIdentity identity = fileIdentity();
    if (identity.kind != JournalFileIdentity::Kind::present) {
        m_cachedCheckpoint.reset();
        return false;
    }
    return writeCheckpoint(JournalCheckpoint::fromTail(identity.size, identity.device, identity.inode, buffer));
}

bool NDJSONJournalFile::transform(const LineSink &take, const std::function<std::optional<QByteArray>()> &produce)
{
    std::lock_guard guard(m_mutex);
    if (!lockFile()) {
        m_cachedCheckpoint.reset();
        return false;
    }
    const auto unlock = qScopeGuard([this] { unlockFile(); });
    if (replayLocked(take) != ReplayOutcome::readable)
        return false;
    const auto buffer = produce();
    if (!buffer) {
        m_cachedCheckpoint.reset();
        return false;
    }
    return rewriteLocked(*buffer);
}

} // namespace pacted
