#pragma once

#include "PactedKit/Support/SerialExecutor.h"
#include "PactedKit/WriteQueue/WriteRecords.h"

#include <QtCore/QFuture>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace pacted {

// One line of the write journal: {"add":{"_0":write}}, {"done":{"_0":[ids]}} or
// {"rejected":{"_0":rejected}}.
struct WriteJournalEntry
{
    enum class Kind { add, done, rejected };
    Kind kind = Kind::add;
    PendingWrite write;
    std::vector<QUuid> ids;
    RejectedWrite rejected;

    static WriteJournalEntry add(PendingWrite write);
    static WriteJournalEntry done(std::vector<QUuid> ids);
    static WriteJournalEntry rejection(RejectedWrite rejected);

    nlohmann::json toJson() const;
    static std::optional<WriteJournalEntry> fromJson(const nlohmann::json &json);
    // The same, moving the writes' JSON objects out of `json` instead of copying them.
    static std::optional<WriteJournalEntry> fromJson(nlohmann::json &&json);
    // One compact JSON object and a line feed; none when it cannot be encoded.
    std::optional<QByteArray> line() const;
};

// The durable memory of the write queue: one file per account,
// "<root>/Pacted/writequeue_<USER-UUID>.journal", one entry a line.
//
// Every file operation of every journal runs on one process-wide serial executor
// ("app.pacted.writejournal"), so entries reach the file in the order queued and an
// empty job run on it is a barrier behind all earlier journal work. No operation throws:
// failures are false results, ignored steps or `integrityVerified` false.
//
// Crash safety: flushed appends are fsynced before they report true; a torn last line
// left by a crash or a power cut is replayed as a torn tail (integrity false, tornTailAt)
// and cut off before the next append, so new lines never glue onto a fragment; compaction,
// rewrite and the sign-out discard replace the file atomically with the file and its folder
// synced, and every removal that decides what a replay reads is followed by a folder sync.
class WriteJournal : public std::enable_shared_from_this<WriteJournal>
{
public:
    struct TestHooks
    {
        std::function<void()> beforeDurableAppend;
        QSet<QString> removalFailurePaths;
        bool failDurableAppend = false;
        bool suppressDurableAcknowledgment = false;
        std::function<void(const QString &)> beforeSignOutDiscard;
    };

    struct ReplayResult
    {
        std::vector<PendingWrite> writes;
        std::vector<RejectedWrite> rejected;
        bool integrityVerified = true;
        // Set when the one flaw is a torn last line, starting at this offset: a fragment
        // without its line feed, or a last line that holds zeros where a page was lost in a
        // power cut. Nothing acknowledged is in it (an acknowledged line was synced whole);
        // repairTail or the next append cuts it, and the journal is whole again.
        std::optional<qint64> tornTailAt;
    };

    // Creates the folder, copies a legacy journal when only that exists, and makes the
    // file owner-only. Never fails.
    // Use open(): queued jobs keep the journal alive through shared_from_this().
    WriteJournal(QString name, std::optional<QString> supportRoot = {}, std::optional<TestHooks> hooks = {});
    static std::shared_ptr<WriteJournal> open(QString name, std::optional<QString> supportRoot = {},
                                              std::optional<TestHooks> hooks = {});

    static SerialExecutor &queue();
    // The root folder: the given one, else the folder holding the app's support folder.
    static QString resolveRoot(const std::optional<QString> &supportRoot);
    static QString journalPath(const QString &name, const std::optional<QString> &supportRoot);
    static QString journalName(const QUuid &userID);

    const QString &name() const { return m_name; }
    const QString &path() const { return m_path; }

    // Blocks the caller until the replay has run on the journal queue.
    ReplayResult replay(const std::optional<QUuid> &owner);
    // Queued, not flushed; the result is dropped.
    void append(const WriteJournalEntry &entry);
    // Queued: cuts a torn last line found by the replay (and puts back a companion left by an
    // interrupted sign-out), as the first append would. True when the journal ends whole.
    QFuture<bool> repairTail();
    // True once the entry is on stable storage.
    QFuture<bool> appendAndFlush(const WriteJournalEntry &entry);
    // Queued atomic replacement with the lists; failures are ignored.
    void compact(const std::vector<PendingWrite> &pending, const std::vector<RejectedWrite> &rejected);
    // Queued atomic, flushed replacement; false when any entry fails to encode or a step fails.
    QFuture<bool> rewrite(const std::vector<PendingWrite> &pending, const std::vector<RejectedWrite> &rejected);
    // Empties the file through a flushed recovery copy; the copy restores the old bytes
    // when the process dies in between.
    QFuture<bool> discardForSignOut();
    // Makes every journal of the name inert for the rest of the process and removes its
    // four files; true when none of them remains.
    static QFuture<bool> invalidatePermanently(const QString &name, const std::optional<QString> &supportRoot = {},
                                               const std::optional<TestHooks> &hooks = {});

    // The fold of journal bytes into pending and rejected lists (the replay without I/O).
    static ReplayResult foldLines(const QByteArray &bytes, const std::optional<QUuid> &owner);

private:
    bool isInvalidatedOnQueue() const;
    bool appendOnQueue(const WriteJournalEntry &entry, bool flush);
    ReplayResult replayOnQueue(const std::optional<QUuid> &owner);
    bool replaceOnQueue(const QByteArray &contents, bool sync);
    bool prepareForAppendOnQueue();

    QString m_name;
    QString m_path;
    QString m_folder;
    std::optional<TestHooks> m_hooks;
    std::shared_ptr<std::atomic<bool>> m_lostAckConsumed; // present with suppressDurableAcknowledgment
    // Touched on the journal queue only.
    bool m_tailRepaired = false;
    struct TornTail
    {
        qint64 fileSize = 0;
        qint64 offset = 0;
    };
    std::optional<TornTail> m_tornTail; // as the last replay found it
};

} // namespace pacted
