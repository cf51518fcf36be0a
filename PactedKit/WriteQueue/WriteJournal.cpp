#include "PactedKit/WriteQueue/WriteJournal.h"

#include "PactedKit/Storage/BulkJson.h"
#include "PactedKit/Storage/DataProtection.h"
#include "PactedKit/Storage/SignOutRecovery.h"
#include "PactedKit/Support/FileSystem.h"
#include "PactedKit/Support/Json.h"
#include "PactedKit/Support/Paths.h"
#include "PactedKit/WriteQueue/TaskWriteProjection.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>


namespace pacted {

namespace {

QSet<QString> &invalidatedJournalNames() // journal queue only
{
    static QSet<QString> names;
    return names;
}

QString lockPath(const QString &path) { return path + QStringLiteral(".lock"); }

// An undecodable last line is torn when it lacks its line feed, or holds a zero byte: a page
// of it that never reached the disk reads back as zeros, which no encoded entry contains.
bool isTornLastLine(QByteArrayView line, bool unterminated)
{
    return unterminated || line.contains('\0');
}

} // namespace

// ---------------------------------------------------------------- entries

WriteJournalEntry WriteJournalEntry::add(PendingWrite write)
{
    WriteJournalEntry e;
    e.kind = Kind::add;
    e.write = std::move(write);
    return e;
}

WriteJournalEntry WriteJournalEntry::done(std::vector<QUuid> ids)
{
    WriteJournalEntry e;
    e.kind = Kind::done;
    e.ids = std::move(ids);
    return e;
}

WriteJournalEntry WriteJournalEntry::rejection(RejectedWrite rejected)
{
    WriteJournalEntry e;
    e.kind = Kind::rejected;
    e.rejected = std::move(rejected);
    return e;
}

nlohmann::json WriteJournalEntry::toJson() const
{
    nlohmann::json inner = nlohmann::json::object();
    switch (kind) {
    case Kind::add:
        inner["_0"] = write.toJson();
        return nlohmann::json{{"add", std::move(inner)}};
    case Kind::done: {
        nlohmann::json list = nlohmann::json::array();
        for (const auto &id : ids)
            list.push_back(wire::toUtf8(wire::uuidText(id)));
        inner["_0"] = std::move(list);
        return nlohmann::json{{"done", std::move(inner)}};
    }
    case Kind::rejected:
        inner["_0"] = rejected.toJson();
        return nlohmann::json{{"rejected", std::move(inner)}};
    }
    return {};
}

std::optional<WriteJournalEntry> WriteJournalEntry::fromJson(const nlohmann::json &json)
{
    return fromJson(nlohmann::json(json));
}

std::optional<WriteJournalEntry> WriteJournalEntry::fromJson(nlohmann::json &&json)
{
    if (!json.is_object() || json.size() != 1)
        return std::nullopt;
    const auto it = json.begin();
    if (!it->is_object())
        return std::nullopt;
    const auto payload = it->find("_0");
    if (payload == it->end())
        return std::nullopt;
    if (it.key() == "add") {
        auto w = PendingWrite::fromJson(std::move(*payload));
        if (!w)
            return std::nullopt;
        return add(std::move(*w));
    }
    if (it.key() == "done") {
        if (!payload->is_array())
            return std::nullopt;
        std::vector<QUuid> ids;
        ids.reserve(payload->size());
        for (const auto &v : *payload) {
            if (!v.is_string())
                return std::nullopt;
            const auto id = wire::parseUuid(wire::fromUtf8(v.get_ref<const std::string &>()));
            if (!id)
                return std::nullopt;
            ids.push_back(*id);
        }
        return done(std::move(ids));
    }
    if (it.key() == "rejected") {
        auto r = RejectedWrite::fromJson(std::move(*payload));
        if (!r)
            return std::nullopt;
        return rejection(std::move(*r));
    }
    return std::nullopt;
}

std::optional<QByteArray> WriteJournalEntry::line() const
{
    try {
        const std::string text = toJson().dump(-1, ' ', false, nlohmann::json::error_handler_t::strict);
        QByteArray bytes(text.data(), qsizetype(text.size()));
        bytes.append('\n');
        return bytes;
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

// ---------------------------------------------------------------- journal

SerialExecutor &WriteJournal::queue()
{
    // Never destroyed: stopping its thread from a static destructor, after the application
    // object is gone, would hang the exit.
    static SerialExecutor *executor = new SerialExecutor(QStringLiteral("app.pacted.writejournal"));
    return *executor;
}

QString WriteJournal::resolveRoot(const std::optional<QString> &supportRoot)
{
    if (supportRoot && !supportRoot->isEmpty())
        return *supportRoot;
    // The app's support folder is "<data>/Pacted"; the journal's root is "<data>".
    return QFileInfo(Paths::applicationSupport()).absolutePath();
}

QString WriteJournal::journalPath(const QString &name, const std::optional<QString> &supportRoot)
{
    return resolveRoot(supportRoot) + QStringLiteral("/Pacted/") + name + QStringLiteral(".journal");
}

QString WriteJournal::journalName(const QUuid &userID)
{
    return QStringLiteral("writequeue_") + wire::uuidText(userID);
}

WriteJournal::WriteJournal(QString name, std::optional<QString> supportRoot, std::optional<TestHooks> hooks)
    : m_name(std::move(name)), m_hooks(std::move(hooks))
{
    if (m_hooks && m_hooks->suppressDurableAcknowledgment)
        m_lostAckConsumed = std::make_shared<std::atomic<bool>>(false);
    const QString root = resolveRoot(supportRoot);
    m_folder = root + QStringLiteral("/Pacted");
    PactedDataProtection::ensureDirectoryExists(m_folder);
    m_path = m_folder + QLatin1Char('/') + m_name + QStringLiteral(".journal");
    const QString legacy = root + QStringLiteral("/Ondrel/") + m_name + QStringLiteral(".journal");
    FileSystem &fs = FileSystem::shared();
    if (!fs.exists(m_path) && fs.exists(legacy)) {
        if (const auto bytes = fs.readAll(legacy))
            (void)fs.writeAtomically(m_path, *bytes);
    }
    PactedDataProtection::applyOwnerOnlyPermissions(m_path);
}

std::shared_ptr<WriteJournal> WriteJournal::open(QString name, std::optional<QString> supportRoot,
                                                 std::optional<TestHooks> hooks)
{
    return std::make_shared<WriteJournal>(std::move(name), std::move(supportRoot), std::move(hooks));
}

bool WriteJournal::isInvalidatedOnQueue() const
{
    return invalidatedJournalNames().contains(m_name);
}

bool WriteJournal::appendOnQueue(const WriteJournalEntry &entry, bool flush)
{
    const auto bytes = entry.line();
    if (!bytes)
        return false;
    FileSystem &fs = FileSystem::shared();
    auto lock = fs.lockExclusive(lockPath(m_path));
    if (!lock)
        return false;
    if (!prepareForAppendOnQueue())
        return false;
    const bool existed = fs.exists(m_path);
    if (flush) {
        if (!fs.appendDurably(m_path, *bytes)) {
            m_tailRepaired = false; // a failed cut-back may have left part of the line
            return false;
        }
        if (!existed && !fs.syncDirectory(m_folder))
            return false;
    } else {
        auto file = fs.open(m_path, FileSystem::Write | FileSystem::Append | FileSystem::Create);
        if (!file || !fs.write(*file, *bytes)) {
            m_tailRepaired = false;
            return false;
        }
    }
    // The layer creates files owner-only; the mode is set again only on a file this append made.
    if (!existed)
        PactedDataProtection::applyOwnerOnlyPermissions(m_path);
    return true;
}

// Once per journal, before its first append (the journal lock held): a companion left by an
// interrupted sign-out goes back first, since a replay would prefer it over anything appended;
// then a torn last line is cut so that the new line starts on a line of its own (the replay
// before already reported it).
bool WriteJournal::prepareForAppendOnQueue()
{
    if (m_tailRepaired)
        return true;
    if (!SignOutRecovery::restoreSignOutRecovery(m_path))
        return false;
    FileSystem &fs = FileSystem::shared();
    const auto torn = std::exchange(m_tornTail, std::nullopt);
    const auto size = fs.size(m_path);
    if (torn && size && *size == torn->fileSize) {
        auto file = fs.open(m_path, FileSystem::Read | FileSystem::Write);
        if (!file || !fs.truncate(*file, torn->offset) || !fs.sync(*file))
            return false;
    } else if (!fs.repairTornTail(m_path)) {
        return false;
    }
    m_tailRepaired = true;
    return true;
}

bool WriteJournal::replaceOnQueue(const QByteArray &contents, bool /*sync*/)
{
    FileSystem &fs = FileSystem::shared();
    auto lock = fs.lockExclusive(lockPath(m_path));
    if (!lock)
        return false;
    // writeAtomically syncs the temp file and the folder after the rename.
    if (!fs.writeAtomically(m_path, contents))
        return false;
    m_tailRepaired = true;
    PactedDataProtection::applyOwnerOnlyPermissions(m_path);
    return true;
}

WriteJournal::ReplayResult WriteJournal::replay(const std::optional<QUuid> &owner)
{
    auto self = shared_from_this();
    if (queue().isCurrent())
        return replayOnQueue(owner);
    return queue().submit([self, owner] { return self->replayOnQueue(owner); }).result();
}

WriteJournal::ReplayResult WriteJournal::replayOnQueue(const std::optional<QUuid> &owner)
{
    if (isInvalidatedOnQueue())
        return {};
    ReplayResult failed;
    failed.integrityVerified = false;
    if (!SignOutRecovery::restoreSignOutRecovery(m_path))
        return failed;
    FileSystem &fs = FileSystem::shared();
    if (!fs.exists(m_path))
        return {};
    const auto bytes = fs.readAll(m_path);
    if (!bytes)
        return failed;
    auto result = foldLines(*bytes, owner);
    m_tornTail.reset();
    if (result.tornTailAt) {
        m_tornTail = TornTail{bytes->size(), *result.tornTailAt};
        m_tailRepaired = false;
    }
    return result;
}

namespace {

// The live entries of one list during a fold, by position: an id keeps its slot while it
// lives (a re-add replaces the entry in place), a removed id leaves a dead slot, and an id
// added again after its removal gets a new slot at the end. Each "tasks" entry is indexed
// by its row; index lists may hold stale positions, which forEachOfRow skips.
template<typename Entry>
class FoldList
{
public:
    void reserve(size_t n) { m_slots.reserve(n); }

    Entry *find(const QUuid &id)
    {
        const auto it = m_at.constFind(id);
        return it == m_at.cend() ? nullptr : &m_slots[*it].entry;
    }

    // Replaces a live entry in place, or appends a new slot.
    void put(const QUuid &id, Entry entry, const std::optional<QUuid> &row)
    {
        const auto it = m_at.constFind(id);
        size_t at;
        if (it != m_at.cend()) {
            at = *it;
            m_slots[at].entry = std::move(entry);
            if (m_slots[at].row == row)
                return;
        } else {
            at = m_slots.size();
            m_slots.push_back({std::move(entry), row, true});
            m_at.insert(id, at);
        }
        m_slots[at].row = row;
        if (row)
            m_rows[*row].push_back(at);
    }

    std::optional<Entry> take(const QUuid &id)
    {
        const auto it = m_at.constFind(id);
        if (it == m_at.cend())
            return std::nullopt;
        Slot &slot = m_slots[*it];
        m_at.erase(it);
        slot.live = false;
        return std::move(slot.entry);
    }

    template<typename F>
    void forEachOfRow(const QUuid &row, F &&f)
    {
        const auto it = m_rows.find(row);
        if (it == m_rows.end())
            return;
        for (size_t at : *it)
            if (m_slots[at].live && m_slots[at].row == row)
                f(m_slots[at].entry);
    }

    std::vector<Entry> takeLive()
    {
        std::vector<Entry> out;
        out.reserve(size_t(m_at.size()));
        for (auto &slot : m_slots)
            if (slot.live)
                out.push_back(std::move(slot.entry));
        return out;
    }

private:
    struct Slot
    {
        Entry entry;
        std::optional<QUuid> row;
        bool live = true;
    };
    std::vector<Slot> m_slots;
    QHash<QUuid, size_t> m_at;
    QHash<QUuid, std::vector<size_t>> m_rows;
};

std::optional<QUuid> taskRow(const PendingWrite &w)
{
    return w.table == QLatin1String("tasks") ? w.recordID() : std::nullopt;
}

} // namespace

WriteJournal::ReplayResult WriteJournal::foldLines(const QByteArray &bytes, const std::optional<QUuid> &owner)
{
    ReplayResult result;
    if (bytes.isEmpty())
        return result;

    FoldList<PendingWrite> pending;
    FoldList<RejectedWrite> rejected;
    pending.reserve(size_t(bytes.count('\n')) + 1);
    BulkJsonReader reader(bytes);

    bool flawBeforeTail = false;
    std::optional<qint64> tornAt;
    qsizetype start = 0;
    const qsizetype size = bytes.size();
    while (start < size) {
        qsizetype end = bytes.indexOf('\n', start);
        if (end < 0)
            end = size;
        const qsizetype lineStart = start;
        const QByteArrayView lineView(bytes.constData() + start, end - start);
        start = end + 1;
        if (lineView.isEmpty())
            continue;
        auto json = reader.parse(lineStart, lineView.size());
        auto entry = json ? WriteJournalEntry::fromJson(std::move(*json)) : std::nullopt;
        if (!entry) {
            if (start >= size && isTornLastLine(lineView, end == size))
                tornAt = lineStart;
            else
                flawBeforeTail = true;
            continue;
        }
        switch (entry->kind) {
        case WriteJournalEntry::Kind::add: {
            PendingWrite &w = entry->write;
            const std::optional<QUuid> row = taskRow(w);
            if (owner && row) {
                pending.forEachOfRow(*row, [&](PendingWrite &older) {
                    TaskWriteProjection::markPendingSuperseded(older, w, *owner);
                });
                rejected.forEachOfRow(*row, [&](RejectedWrite &older) {
                    TaskWriteProjection::markSuperseded(older, w, *owner);
                });
            }
            const QUuid id = w.id;
            pending.put(id, std::move(w), row);
            break;
        }
        case WriteJournalEntry::Kind::rejected: {
            RejectedWrite &r = entry->rejected;
            const QUuid id = r.write.id;
            const auto mergeMarks = [&r](const std::optional<std::set<QString>> &fields,
                                         const std::optional<bool> &op) {
                auto merged = r.supersededFields.value_or(std::set<QString>{});
                if (fields)
                    merged.insert(fields->begin(), fields->end());
                r.supersededFields = std::move(merged);
                r.supersededOperation = r.supersededOperation.value_or(false) || op.value_or(false);
            };
            if (auto old = pending.take(id))
                mergeMarks(old->supersededTaskFields, old->supersededTaskOperation);
            if (const RejectedWrite *old = rejected.find(id))
                mergeMarks(old->supersededFields, old->supersededOperation);
            const std::optional<QUuid> row = taskRow(r.write);
            if (owner && row) {
                rejected.forEachOfRow(*row, [&](RejectedWrite &other) {
                    if (other.write.id != id)
                        TaskWriteProjection::markSuperseded(other, r.write, *owner);
                });
                pending.forEachOfRow(*row, [&](PendingWrite &other) {
                    TaskWriteProjection::markSuperseded(r, other, *owner);
                });
            }
            rejected.put(id, std::move(r), row);
            break;
        }
        case WriteJournalEntry::Kind::done:
            for (const auto &id : entry->ids) {
                pending.take(id);
                rejected.take(id);
            }
            break;
        }
    }

    result.integrityVerified = !flawBeforeTail && !tornAt;
    if (!flawBeforeTail)
        result.tornTailAt = tornAt;
    result.writes = pending.takeLive();
    result.rejected = rejected.takeLive();
    return result;
}

void WriteJournal::append(const WriteJournalEntry &entry)
{
    auto self = shared_from_this();
    queue().post([self, entry] {
        if (!self->isInvalidatedOnQueue())
            (void)self->appendOnQueue(entry, false);
    });
}

QFuture<bool> WriteJournal::repairTail()
{
    auto self = shared_from_this();
    return queue().submit([self] {
        if (self->isInvalidatedOnQueue())
            return false;
        auto lock = FileSystem::shared().lockExclusive(lockPath(self->m_path));
        return lock && self->prepareForAppendOnQueue();
    });
}

QFuture<bool> WriteJournal::appendAndFlush(const WriteJournalEntry &entry)
{
    auto self = shared_from_this();
    return queue().submit([self, entry] {
        if (self->isInvalidatedOnQueue())
            return false;
        if (self->m_hooks) {
            if (self->m_hooks->beforeDurableAppend)
                self->m_hooks->beforeDurableAppend();
            if (self->m_hooks->failDurableAppend)
                return false;
        }
        const bool stored = self->appendOnQueue(entry, true);
        if (stored && self->m_lostAckConsumed) {
            bool expected = false;
            if (self->m_lostAckConsumed->compare_exchange_strong(expected, true))
                return false;
        }
        return stored;
    });
}

namespace {

std::optional<QByteArray> encodeLists(const std::vector<PendingWrite> &pending,
                                      const std::vector<RejectedWrite> &rejected, bool strict)
{
    QByteArray out;
    for (const auto &w : pending) {
        const auto line = WriteJournalEntry::add(w).line();
        if (!line) {
            if (strict)
                return std::nullopt;
            continue;
        }
        out.append(*line);
    }
    for (const auto &r : rejected) {
        const auto line = WriteJournalEntry::rejection(r).line();
        if (!line) {
            if (strict)
                return std::nullopt;
            continue;
        }
        out.append(*line);
    }
    return out;
}

} // namespace

void WriteJournal::compact(const std::vector<PendingWrite> &pending, const std::vector<RejectedWrite> &rejected)
{
    auto self = shared_from_this();
    queue().post([self, pending, rejected] {
        if (self->isInvalidatedOnQueue())
            return;
        const auto contents = encodeLists(pending, rejected, false);
        (void)self->replaceOnQueue(*contents, true);
    });
}

QFuture<bool> WriteJournal::rewrite(const std::vector<PendingWrite> &pending,
                                    const std::vector<RejectedWrite> &rejected)
{
    auto self = shared_from_this();
    return queue().submit([self, pending, rejected] {
        if (self->isInvalidatedOnQueue() || (self->m_hooks && self->m_hooks->failDurableAppend))
            return false;
        const auto contents = encodeLists(pending, rejected, true);
        if (!contents)
            return false;
        return self->replaceOnQueue(*contents, true);
    });
}

QFuture<bool> WriteJournal::discardForSignOut()
{
    auto self = shared_from_this();
    return queue().submit([self] {
        if (self->isInvalidatedOnQueue())
            return false;
        std::function<void(const QString &)> hook;
        if (self->m_hooks)
            hook = self->m_hooks->beforeSignOutDiscard;
        FileSystem &fs = FileSystem::shared();
        auto lock = fs.lockExclusive(lockPath(self->m_path));
        if (!lock)
            return false;
        const bool ok = SignOutRecovery::replaceJournalKeepingRecovery(QByteArray(), self->m_path, hook);
        if (ok)
            self->m_tailRepaired = true;
        return ok;
    });
}

QFuture<bool> WriteJournal::invalidatePermanently(const QString &name, const std::optional<QString> &supportRoot,
                                                  const std::optional<TestHooks> &hooks)
{
    return queue().submit([name, supportRoot, hooks] {
        invalidatedJournalNames().insert(name);
        const QString root = resolveRoot(supportRoot);
        const QString path = root + QStringLiteral("/Pacted/") + name + QStringLiteral(".journal");
        const QString legacy = root + QStringLiteral("/Ondrel/") + name + QStringLiteral(".journal");
        const QStringList files = {path, SignOutRecovery::companionPath(path), legacy,
                                   SignOutRecovery::companionPath(legacy)};
        FileSystem &fs = FileSystem::shared();
        // Each removal is made durable: a journal that came back after a power cut would be
        // replayed for an account that must never write again.
        for (const auto &file : files) {
            if (!fs.exists(file))
                continue;
            if (hooks && hooks->removalFailurePaths.contains(file))
                continue;
            (void)fs.removeDurably(file);
        }
        (void)fs.remove(lockPath(path));
        for (const auto &file : files)
            if (fs.exists(file))
                return false;
        return true;
    });
}

} // namespace pacted
