#pragma once

#include "PactedKit/Storage/JournalCheckpoint.h"
#include "PactedKit/Storage/NDJSONLines.h"
#include "PactedKit/Support/FileSystem.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>

namespace pacted {

// What an append does with a file whose last line is imperfect.
enum class DurableNDJSONTailPolicy {
    repairFinalFragment, // cut a torn fragment off, or terminate an unterminated last line, then append
    failClosed,          // refuse (write nothing) until the file ends cleanly
};

// A copy of a journal's read counters; they only grow.
struct DurableNDJSONReadStats {
    std::int64_t fullFileReads = 0;
    std::int64_t suffixReads = 0;
    std::int64_t suffixBytesRead = 0;
    bool operator==(const DurableNDJSONReadStats &) const = default;
};

// The identity of a journal file, taken fresh whenever an operation needs it.
struct JournalFileIdentity {
    enum class Kind { absent, present, unavailable };
    Kind kind = Kind::absent;
    std::uint64_t size = 0;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
};

// The file work of one NDJSON journal, independent of its record type: appends with
// a torn-tail policy, whole-file replay, atomic rewrite and the checkpoint beside the file.
// DurableNDJSONJournal<Record> wraps it with the record coding.
//
// Every operation holds the instance's mutex (so operations never overlap and callers wait
// for their result) and, while it reads or changes the file, an exclusive flock on the
// companion "<journal>.lock" file, so two processes never interleave lines or rewrite under
// an append. All file work goes through FileSystem::shared().
//
// An append costs one sync, the line's own: the checkpoint is written in place without one,
// since a replay never trusts it and a missing or stale checkpoint only makes the next append
// read more; it is validated whenever it is read (same file, its offset within the file just
// after a line feed, the digest of the bytes before that offset, and its own digest). The
// lock file, the journal and the checkpoint stay open between operations, and their modes
// are set once, when they are opened.
class NDJSONJournalFile
{
public:
    // Answers whether one line decodes as a record (and keeps it when the caller wants it).
    using LineSink = std::function<bool(QByteArrayView line)>;

    enum class ReplayOutcome { readable, unreadable, corrupt };

    NDJSONJournalFile(QString filePath, QString label, DurableNDJSONTailPolicy policy);

    const QString &filePath() const { return m_filePath; }
    const QString &checkpointPath() const { return m_checkpointPath; }
    const QString &lockPath() const { return m_lockPath; }
    const QString &label() const { return m_label; }
    DurableNDJSONTailPolicy tailPolicy() const { return m_policy; }

    // `line` is one encoded record without its line feed; `decodes` checks the lines that an
    // inspection of the tail has to read.
    bool append(const QByteArray &line, const LineSink &decodes);
    ReplayOutcome replay(const LineSink &take);
    // `buffer` holds whole lines, each ended by a line feed (or nothing).
    bool rewrite(const QByteArray &buffer);
    // Replays into `take`; when readable, asks `produce` for the new content (none: an encoding
    // failure) and rewrites, all under one lock so no append slips in between.
    bool transform(const LineSink &take, const std::function<std::optional<QByteArray>()> &produce);

    DurableNDJSONReadStats readStats() const;
    // Drops the cached checkpoint (a failed encoding of a rewrite does that).
    void forgetCheckpoint();

    // Internal steps, public for the checkpoint tests.
    JournalFileIdentity fileIdentity() const;
    std::optional<JournalCheckpoint> cachedCheckpoint() const;

private:
    struct Inspection {
        enum class Kind { unavailable, absent, present } kind = Kind::unavailable;
        JournalFileIdentity identity;
        JournalTail tail;
    };

    ReplayOutcome replayLocked(const LineSink &take);
    void removeLeftoverTempFiles();
    bool rewriteLocked(const QByteArray &buffer);
    Inspection inspectTail(const LineSink &decodes);

    // Takes the file lock on the kept lock file (opened, and made owner-only, on first use).
    bool lockFile();
    void unlockFile();
    // The journal kept open for appends and tail reads; none when `identity` is not the file
    // it has open and the path cannot be opened as that file.
    FileHandle *journalHandle(const JournalFileIdentity &identity);
    void closeFiles();

    std::optional<QByteArray> readWholeJournal();
    std::optional<QByteArray> readJournalSuffix(const JournalFileIdentity &identity, std::uint64_t offset);
    std::optional<QByteArray> readJournalRange(const JournalFileIdentity &identity, std::uint64_t offset,
                                               std::int64_t count);

    std::optional<JournalCheckpoint> loadCheckpoint(const JournalFileIdentity &identity);
    bool verifyTailDigest(const JournalFileIdentity &identity, const JournalCheckpoint &checkpoint);
    std::optional<JournalCheckpoint> checkpointFromFile(const JournalFileIdentity &identity);
    bool writeCheckpoint(const JournalCheckpoint &checkpoint);
    bool writeAtomicallySynced(const QString &path, QByteArrayView bytes);
    void applyOwnerOnly(const QString &path);

    QString m_filePath;
    QString m_checkpointPath;
    QString m_lockPath;
    QString m_label;
    DurableNDJSONTailPolicy m_policy;

    mutable std::mutex m_mutex;
    std::optional<JournalCheckpoint> m_cachedCheckpoint;
    DurableNDJSONReadStats m_stats;

    // Kept open between operations; closed on a failure and opened again by the next use.
    FileHandle m_lockFile;
    JournalFileIdentity m_lockFileIdentity;
    FileHandle m_journalFile;
    JournalFileIdentity m_journalFileIdentity;
    FileHandle m_checkpointFile;
};

} // namespace pacted
