#include "PactedKit/Storage/NoteDocumentCache.h"

#include "PactedKit/Storage/DataProtection.h"
#include "PactedKit/Storage/DiskCache.h"
#include "PactedKit/Storage/StorageCoding.h"
#include "PactedKit/Support/FileSystem.h"
#include "PactedKit/Support/JsonText.h"
#include "PactedKit/Support/Testing.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <qcoro/qcorofuture.h>

#include <algorithm>

namespace pacted {

namespace {

QString lowerText(const QUuid &id)
{
    return id.toString(QUuid::WithoutBraces).toLower();
}

QByteArray encodeEntry(const QUuid &owner, const Note &note, const NoteDocumentVersion &version)
{
    nlohmann::json entry = nlohmann::json::object();
    entry["schema"] = 1;
    entry["accountID"] = wire::toUtf8(wire::uuidText(owner));
    entry["noteID"] = wire::toUtf8(wire::uuidText(note.id));
    entry["version"] = version.toJson();
    entry["note"] = note.toJson(storage_coding::localCacheUserInfo());
    return wire::dump(entry);
}

} // namespace

// ------------------------------------------------------------------ statics

bool NoteDocumentCache::isUsable(const Note &cachedNote, const Note &row)
{
    if (cachedNote.id != row.id || cachedNote.userId != row.userId)
        return false;
    const auto rowMicros = NoteTimestamp::micros(row.updatedAt);
    if (!rowMicros)
        return true;
    const auto cachedMicros = NoteTimestamp::micros(cachedNote.updatedAt);
    return cachedMicros && *cachedMicros >= *rowMicros;
}

QString NoteDocumentCache::noteCacheFileName(const QUuid &id, qint64 updatedAtMicros, std::optional<qint64> contentRevision)
{
    return lowerText(id) + QLatin1Char('@') + QString::number(updatedAtMicros) + QLatin1Char('.')
        + (contentRevision ? QString::number(*contentRevision) : QStringLiteral("x")) + QStringLiteral(".json");
}

std::optional<std::pair<QUuid, NoteDocumentVersion>> NoteDocumentCache::parseNoteCacheFileName(const QString &name)
{
    if (!name.endsWith(QLatin1String(".json")))
        return std::nullopt;
    const QString stem = name.chopped(5);
    const int at = stem.indexOf(QLatin1Char('@'));
    const QStringList parts = at < 0 ? QStringList{stem} : QStringList{stem.left(at), stem.mid(at + 1)};
    QStringList nonEmpty;
    for (const auto &p : parts)
        if (!p.isEmpty())
            nonEmpty << p;
    if (nonEmpty.size() != 2)
        return std::nullopt;
    const auto id = wire::parseUuid(nonEmpty[0]);
    if (!id)
        return std::nullopt;
    const int dot = nonEmpty[1].indexOf(QLatin1Char('.'));
    QStringList version = dot < 0 ? QStringList{nonEmpty[1]} : QStringList{nonEmpty[1].left(dot), nonEmpty[1].mid(dot + 1)};
    version.removeAll(QString());
    if (version.size() != 2)
        return std::nullopt;
    bool ok = false;
    const qint64 micros = version[0].toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    std::optional<qint64> revision;
    const qint64 r = version[1].toLongLong(&ok);
    if (ok)
        revision = r;
    return std::make_pair(*id, NoteDocumentVersion{micros, revision});
}

std::optional<size_t> NoteDocumentCache::authoredWordsDigest(const Note &note)
{
    try {
        nlohmann::json words = nlohmann::json::object(); // sorted keys
        if (note.body)
            words["body"] = wire::toUtf8(*note.body);
        if (note.content) {
            const auto encoded = note.content->encodedData();
            if (!encoded)
                return std::nullopt;
            auto content = wire::parseBounded(*encoded);
            if (content.is_discarded())
                return std::nullopt;
            words["content"] = std::move(content);
        }
        if (note.docContent)
            words["docContent"] = note.docContent->toJson();
        return qHash(QByteArray::fromStdString(words.dump()), QHashSeed::globalSeed());
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

bool NoteDocumentCache::DiskMeta::isNewer(const DiskMeta &other) const
{
    if (version.updatedAtMicros != other.version.updatedAtMicros)
        return version.updatedAtMicros > other.version.updatedAtMicros;
    if (version.contentRevision && other.version.contentRevision && *version.contentRevision != *other.version.contentRevision)
        return *version.contentRevision > *other.version.contentRevision;
    if (lastUsed != other.lastUsed)
        return lastUsed > other.lastUsed;
    return fileName > other.fileName;
}

// ------------------------------------------------------------------ lifecycle

NoteDocumentCache::NoteDocumentCache() : NoteDocumentCache(Limits{}) {}

NoteDocumentCache::NoteDocumentCache(Limits limits, std::optional<QString> rootOverride)
    : m_limits(limits)
    , m_rootOverride(std::move(rootOverride))
    , m_io(std::make_unique<SerialExecutor>(QStringLiteral("app.pacted.note-documents")))
    , m_alive(std::make_shared<bool>(true))
{
}

NoteDocumentCache::~NoteDocumentCache()
{
    m_alive.reset();
    m_io.reset(); // runs what is queued (each job finds the cache gone), then stops
}

NoteDocumentCache &NoteDocumentCache::shared()
{
    static NoteDocumentCache *cache = new NoteDocumentCache(); // lives for the process
    return *cache;
}

QString NoteDocumentCache::accountFolder(const QUuid &account) const
{
    if (m_rootOverride)
        return *m_rootOverride + QLatin1Char('/') + lowerText(account);
    return DiskCache::sync([account] { return DiskCache::noteDocumentsDirectory(account); });
}

std::optional<QUuid> NoteDocumentCache::currentAccount() const
{
    std::lock_guard lock(m_mutex);
    return m_accountID;
}

void NoteDocumentCache::setLoaderCustody(LoaderCustody custody)
{
    std::lock_guard lock(m_mutex);
    m_loaderCustody = std::move(custody);
}

void NoteDocumentCache::setInsertTestHooks(InsertTestHooks hooks)
{
    std::lock_guard lock(m_mutex);
    m_hooks = std::move(hooks);
}

void NoteDocumentCache::resetLocked()
{
    ++m_generation;
    m_accountID.reset();
    m_fetcher = nullptr;
    m_loaderCustody = nullptr;
    m_wordsDigests.clear();
    m_memory.clear();
    m_memoryOrder.clear();
    m_disk.clear();
    m_summaries.clear();
    m_pins.clear();
    m_protectedIDs.clear();
    m_inFlight.clear();
    m_queue.clear();
    m_runningSpeculative = 0;
}

void NoteDocumentCache::reset()
{
    std::lock_guard lock(m_mutex);
    resetLocked();
}

void NoteDocumentCache::bind(const QUuid &account, Fetcher fetcher)
{
    quint64 generation = 0;
    {
        std::lock_guard lock(m_mutex);
        if (m_accountID == account) {
            if (fetcher)
                m_fetcher = std::move(fetcher);
            return;
        }
        resetLocked();
        m_accountID = account;
        if (fetcher) {
            m_fetcher = std::move(fetcher);
        } else {
            // Without a fetcher from the store nothing is read from the service; test processes
            // never reach live services.
            m_fetcher = [](QUuid, std::vector<QUuid>) -> QCoro::Task<std::vector<NoteDocumentRow>> { co_return {}; };
        }
        generation = m_generation;
    }
    std::weak_ptr<bool> alive = m_alive;
    m_io->post([this, alive, account, generation] {
        if (alive.lock())
            scanDiskIndex(account, generation);
    });
}

void NoteDocumentCache::purgeFolder(const QUuid &account)
{
    {
        std::lock_guard lock(m_mutex);
        if (m_accountID == account)
            resetLocked();
    }
    const QString folder = accountFolder(account);
    m_io->submit([folder] { QDir(folder).removeRecursively(); }).waitForFinished();
}

bool NoteDocumentCache::isCurrentLocked(const QUuid &owner, quint64 generation) const
{
    return m_accountID == owner && m_generation == generation;
}

// ------------------------------------------------------------------ memory tier

void NoteDocumentCache::touchLocked(const QUuid &id)
{
    m_memoryOrder.removeOne(id);
    m_memoryOrder.append(id);
}

void NoteDocumentCache::removeFromMemoryLocked(const QUuid &id)
{
    m_memory.remove(id);
    m_memoryOrder.removeOne(id);
}

bool NoteDocumentCache::isHeldLocked(const QUuid &id) const
{
    return m_pins.contains(id) || m_protectedIDs.contains(id);
}

bool NoteDocumentCache::memoryOverLimitLocked() const
{
    qint64 count = 0, cost = 0;
    for (auto it = m_memory.cbegin(); it != m_memory.cend(); ++it) {
        if (isHeldLocked(it.key()))
            continue;
        ++count;
        cost += it->cost;
    }
    return count > m_limits.memoryEntries || cost > m_limits.memoryBytes;
}

void NoteDocumentCache::trimMemoryLocked(const std::optional<QUuid> &keeping)
{
    while (memoryOverLimitLocked()) {
        const auto victim = std::find_if(m_memoryOrder.cbegin(), m_memoryOrder.cend(),
                                         [&](const QUuid &id) { return !isHeldLocked(id) && id != keeping; });
        if (victim == m_memoryOrder.cend())
            return;
        removeFromMemoryLocked(*victim);
    }
}

std::optional<Note> NoteDocumentCache::cached(const QUuid &id)
{
    std::lock_guard lock(m_mutex);
    if (!m_accountID)
        return std::nullopt;
    const auto entry = m_memory.constFind(id);
    if (entry == m_memory.constEnd())
        return std::nullopt;
    const auto summary = m_summaries.constFind(id);
    if (summary != m_summaries.constEnd() && summary->isNewer(entry->version)) {
        removeFromMemoryLocked(id);
        ++m_stats.invalidations;
        return std::nullopt;
    }
    touchLocked(id);
    ++m_stats.memoryHits;
    return entry->note;
}

// ------------------------------------------------------------------ store and insert

void NoteDocumentCache::store(const std::vector<Note> &notes)
{
    QStringList stale;
    {
        std::lock_guard lock(m_mutex);
        if (!m_accountID)
            return;
        for (const Note &note : notes) {
            if (note.userId != *m_accountID)
                continue;
            const auto m = NoteTimestamp::micros(note.updatedAt);
            if (!m)
                continue;
            const auto known = m_summaries.constFind(note.id);
            if (known != m_summaries.constEnd() && known->updatedAtMicros >= *m)
                continue;
            m_summaries.insert(note.id, NoteDocumentVersion{*m, std::nullopt});
            const auto memory = m_memory.constFind(note.id);
            if (memory != m_memory.constEnd() && memory->version.updatedAtMicros < *m) {
                removeFromMemoryLocked(note.id);
                ++m_stats.invalidations;
            }
            const auto disk = m_disk.constFind(note.id);
            if (disk != m_disk.constEnd() && disk->version.updatedAtMicros < *m) {
                stale << disk->fileName;
                m_disk.remove(note.id);
                ++m_stats.invalidations;
            }
        }
    }
    deleteFiles(stale);
}

void NoteDocumentCache::insert(const Note &note, std::optional<qint64> contentRevision, bool replacingEqual)
{
    const auto m = NoteTimestamp::micros(note.updatedAt);
    if (!m)
        return;
    const NoteDocumentVersion version{*m, contentRevision};
    QUuid owner;
    quint64 generation = 0;
    {
        std::lock_guard lock(m_mutex);
        if (!m_accountID || note.userId != *m_accountID)
            return;
        const auto refuses = [&](const NoteDocumentVersion &known) {
            return known.isNewer(version) || (known.isEquivalent(version) && !replacingEqual);
        };
        const auto disk = m_disk.constFind(note.id);
        if (disk != m_disk.constEnd() && refuses(disk->version))
            return;
        const auto memory = m_memory.constFind(note.id);
        if (memory != m_memory.constEnd() && refuses(memory->version))
            return;
        owner = *m_accountID;
        generation = m_generation;
    }
    std::weak_ptr<bool> alive = m_alive;
    const NoteDocumentRow row{note, contentRevision};
    m_io->post([this, alive, row, owner, generation, replacingEqual] {
        if (alive.lock())
            writeDocument(row, owner, generation, replacingEqual);
    });
}

bool NoteDocumentCache::writeDocument(const NoteDocumentRow &row, const QUuid &owner, quint64 generation,
                                      bool replacingEqual)
{
    Q_ASSERT(m_io->isCurrent());
    const Note &note = row.note;
    const auto m = NoteTimestamp::micros(note.updatedAt);
    if (note.userId != owner || !m)
        return false;
    if (!note.body && !note.docContent && !note.content)
        return false; // an empty document is not cached

    NoteDocumentVersion version{*m, row.contentRevision};
    InsertTestHooks hooks;
    bool admitted = true;
    {
        std::lock_guard lock(m_mutex);
        hooks = m_hooks;
        const auto refuses = [&](const NoteDocumentVersion &known) {
            return known.isNewer(version) || (known.isEquivalent(version) && !replacingEqual);
        };
        const auto summary = m_summaries.constFind(note.id);
        const auto disk = m_disk.constFind(note.id);
        const auto memory = m_memory.constFind(note.id);
        if (!isCurrentLocked(owner, generation)) {
            ++m_stats.droppedStaleGeneration;
            admitted = false;
        } else if ((summary != m_summaries.constEnd() && summary->isNewer(version))
                   || (disk != m_disk.constEnd() && refuses(disk->version))
                   || (memory != m_memory.constEnd() && refuses(memory->version))) {
            admitted = false;
        } else if (!version.contentRevision) {
            // Same instant with a known revision: take that revision (the disk entry's first).
            if (disk != m_disk.constEnd() && disk->version.updatedAtMicros == version.updatedAtMicros && disk->version.contentRevision)
                version.contentRevision = disk->version.contentRevision;
            else if (memory != m_memory.constEnd() && memory->version.updatedAtMicros == version.updatedAtMicros)
                version.contentRevision = memory->version.contentRevision;
        }
    }
    const auto finish = [&](bool result) {
        if (hooks.afterInsert)
            hooks.afterInsert(note.id);
        return result;
    };
    if (!admitted)
        return finish(false);
    if (hooks.afterAdmission)
        hooks.afterAdmission(note.id);

    QByteArray bytes;
    try {
        bytes = encodeEntry(owner, note, version);
    } catch (const std::exception &) {
        return finish(false);
    }
    const qint64 cost = 2 * bytes.size();
    const QString fileName = noteCacheFileName(note.id, version.updatedAtMicros, version.contentRevision);

    {
        std::lock_guard lock(m_mutex);
        const auto refuses = [&](const NoteDocumentVersion &known) {
            return known.isNewer(version) || (known.isEquivalent(version) && !replacingEqual);
        };
        if (!isCurrentLocked(owner, generation)) {
            ++m_stats.droppedStaleGeneration;
            return finish(false);
        }
        const auto summary = m_summaries.constFind(note.id);
        const auto memory = m_memory.constFind(note.id);
        const auto disk = m_disk.constFind(note.id);
        if ((summary != m_summaries.constEnd() && summary->isNewer(version))
            || (memory != m_memory.constEnd() && refuses(memory->version))
            || (disk != m_disk.constEnd() && refuses(disk->version)))
            return finish(false);
        m_memory.insert(note.id, MemoryEntry{note, version, cost});
        touchLocked(note.id);
        trimMemoryLocked(note.id);
    }

    bool written = false;
    if (!m_rootOverride) {
        written = DiskCache::sync([&] { return DiskCache::writeNoteDocument(owner, fileName, bytes); });
    } else if (!DiskCache::sync([&] { return DiskCache::isOwnerPurged(owner); })) {
        const QString folder = accountFolder(owner);
        PactedDataProtection::ensureDirectoryExists(folder);
        const QString path = folder + QLatin1Char('/') + fileName;
        written = FileSystem::shared().writeAtomically(path, bytes).has_value();
        if (written)
            PactedDataProtection::applyOwnerOnlyPermissions(path);
    }

    QStringList removals;
    {
        std::lock_guard lock(m_mutex);
        if (!written) {
            const auto memory = m_memory.constFind(note.id);
            if (isCurrentLocked(owner, generation) && memory != m_memory.constEnd() && memory->version == version)
                removeFromMemoryLocked(note.id);
            return finish(false);
        }
        if (!isCurrentLocked(owner, generation)) {
            removals << fileName;
        } else {
            bool index = true;
            const auto disk = m_disk.constFind(note.id);
            if (disk != m_disk.constEnd() && disk->fileName != fileName) {
                if (version.isNewer(disk->version) || (version.isEquivalent(disk->version) && replacingEqual)) {
                    removals << disk->fileName;
                } else {
                    removals << fileName;
                    index = false;
                }
            }
            if (index) {
                m_disk.insert(note.id, DiskMeta{version, bytes.size(), QDateTime::currentDateTimeUtc(), fileName});
                if (const auto digest = authoredWordsDigest(note))
                    m_wordsDigests.insert(note.id, {version, *digest});
                removals << diskEvictionVictimsLocked();
            }
        }
    }
    removeFiles(removals, owner);
    return finish(true);
}

// ------------------------------------------------------------------ disk store

bool NoteDocumentCache::diskOverLimitLocked() const
{
    qint64 bytes = 0;
    for (const auto &meta : m_disk)
        bytes += meta.bytes;
    return m_disk.size() > m_limits.diskEntries || bytes > m_limits.diskBytes;
}

QStringList NoteDocumentCache::diskEvictionVictimsLocked()
{
    QStringList victims;
    while (diskOverLimitLocked()) {
        auto oldest = m_disk.end();
        for (auto it = m_disk.begin(); it != m_disk.end(); ++it) {
            if (isHeldLocked(it.key()))
                continue;
            if (oldest == m_disk.end() || it->lastUsed < oldest->lastUsed)
                oldest = it;
        }
        if (oldest == m_disk.end())
            break;
        victims << oldest->fileName;
        m_disk.erase(oldest);
    }
    return victims;
}

void NoteDocumentCache::deleteFiles(const QStringList &names)
{
    if (names.isEmpty())
        return;
    std::optional<QUuid> owner;
    {
        std::lock_guard lock(m_mutex);
        owner = m_accountID;
    }
    if (!owner)
        return;
    std::weak_ptr<bool> alive = m_alive;
    m_io->post([this, alive, names, owner] {
        if (alive.lock())
            removeFiles(names, *owner);
    });
}

void NoteDocumentCache::removeFiles(const QStringList &names, const QUuid &owner)
{
    if (names.isEmpty())
        return;
    const QString folder = accountFolder(owner);
    for (const QString &name : names)
        (void)FileSystem::shared().remove(folder + QLatin1Char('/') + name);
}

void NoteDocumentCache::scanDiskIndex(const QUuid &account, quint64 generation)
{
    const QString folder = accountFolder(account);
    QHash<QUuid, DiskMeta> scanned;
    QStringList removals;
    const QFileInfoList entries = QDir(folder).entryInfoList(QDir::Files | QDir::System);
    for (const QFileInfo &info : entries) {
        const auto parsed = parseNoteCacheFileName(info.fileName());
        if (!parsed)
            continue;
        const QDateTime modified = info.lastModified();
        DiskMeta meta{parsed->second, info.size(), modified.isValid() ? modified.toUTC() : QDateTime::fromMSecsSinceEpoch(0, Qt::UTC),
                      info.fileName()};
        const auto existing = scanned.constFind(parsed->first);
        if (existing == scanned.constEnd()) {
            scanned.insert(parsed->first, meta);
        } else if (meta.isNewer(*existing)) {
            removals << existing->fileName;
            scanned.insert(parsed->first, meta);
        } else {
            removals << meta.fileName;
        }
    }
    {
        std::lock_guard lock(m_mutex);
        if (isCurrentLocked(account, generation)) {
            for (auto it = scanned.cbegin(); it != scanned.cend(); ++it) {
                const auto summary = m_summaries.constFind(it.key());
                if (summary != m_summaries.constEnd() && summary->isNewer(it->version))
                    removals << it->fileName;
                else if (!m_disk.contains(it.key()))
                    m_disk.insert(it.key(), *it);
            }
            removals << diskEvictionVictimsLocked();
        }
    }
    removeFiles(removals, account);
}

// ------------------------------------------------------------------ loading

std::optional<Note> NoteDocumentCache::readEntry(const QString &path, const QUuid &id, const QUuid &owner,
                                                 NoteDocumentVersion *version) const
{
    const auto bytes = FileSystem::shared().readAll(path);
    if (!bytes)
        return std::nullopt;
    const auto json = wire::parseBounded(*bytes);
    if (!json.is_object() || !json.contains("schema") || !json["schema"].is_number_integer())
        return std::nullopt;
    for (const char *key : {"accountID", "noteID", "version", "note"}) {
        if (!json.contains(key))
            return std::nullopt;
    }
    const auto account = json["accountID"].is_string() ? wire::parseUuid(wire::fromUtf8(json["accountID"].get<std::string>())) : std::nullopt;
    const auto noteID = json["noteID"].is_string() ? wire::parseUuid(wire::fromUtf8(json["noteID"].get<std::string>())) : std::nullopt;
    const auto v = NoteDocumentVersion::fromJson(json["version"]);
    auto note = Note::fromJson(json["note"]);
    if (!account || !noteID || !v || !note)
        return std::nullopt;
    if (*account != owner || *noteID != id || note->userId != owner || note->id != id)
        return std::nullopt;
    if (version)
        *version = *v;
    return std::move(*note);
}

std::optional<Note> NoteDocumentCache::readDiskOnQueue(const QUuid &id, const QUuid &owner, quint64 generation)
{
    DiskMeta meta;
    {
        std::lock_guard lock(m_mutex);
        if (!isCurrentLocked(owner, generation))
            return std::nullopt;
        const auto disk = m_disk.constFind(id);
        if (disk == m_disk.constEnd())
            return std::nullopt;
        const auto summary = m_summaries.constFind(id);
        if (summary != m_summaries.constEnd() && summary->isNewer(disk->version))
            return std::nullopt;
        meta = *disk;
    }
    const QString path = accountFolder(owner) + QLatin1Char('/') + meta.fileName;
    NoteDocumentVersion stored;
    auto note = readEntry(path, id, owner, &stored);
    if (!note) {
        {
            std::lock_guard lock(m_mutex);
            const auto disk = m_disk.constFind(id);
            if (disk != m_disk.constEnd() && disk->fileName == meta.fileName)
                m_disk.remove(id);
        }
        (void)FileSystem::shared().remove(path);
        return std::nullopt;
    }
    const QDateTime now = QDateTime::currentDateTimeUtc();
    QFile file(path);
    if (file.open(QIODevice::ReadWrite))
        file.setFileTime(now, QFileDevice::FileModificationTime);
    std::lock_guard lock(m_mutex);
    if (isCurrentLocked(owner, generation)) {
        if (m_disk.contains(id))
            m_disk[id].lastUsed = now;
        ++m_stats.diskHits;
        if (!m_memory.contains(id)) {
            m_memory.insert(id, MemoryEntry{*note, stored, 2 * QFileInfo(path).size()});
            touchLocked(id);
            trimMemoryLocked(id);
        }
    }
    return note;
}

QCoro::Task<std::optional<Note>> NoteDocumentCache::readDisk(QUuid id, QUuid owner, quint64 generation)
{
    std::weak_ptr<bool> alive = m_alive;
    QFuture<std::optional<Note>> future = m_io->submit([this, alive, id, owner, generation]() -> std::optional<Note> {
        if (!alive.lock())
            return std::nullopt;
        return readDiskOnQueue(id, owner, generation);
    });
    auto note = co_await future;
    co_return note;
}

QCoro::Task<std::optional<Note>> NoteDocumentCache::cachedOrDisk(QUuid id)
{
    if (auto hit = cached(id))
        co_return hit;
    std::optional<QUuid> owner;
    quint64 generation = 0;
    {
        std::lock_guard lock(m_mutex);
        owner = m_accountID;
        generation = m_generation;
    }
    if (!owner)
        co_return std::nullopt;
    auto note = co_await readDisk(id, *owner, generation);
    co_return note;
}

QCoro::Task<std::map<QUuid, Note>> NoteDocumentCache::load(std::vector<QUuid> ids, QUuid owner, quint64 generation,
                                                          Fetcher fetcher)
{
    std::map<QUuid, Note> result;
    std::vector<QUuid> missing;
    for (const QUuid &id : ids) {
        auto note = co_await readDisk(id, owner, generation);
        if (note)
            result.emplace(id, std::move(*note));
        else
            missing.push_back(id);
    }
    if (missing.empty())
        co_return result;
    {
        std::lock_guard lock(m_mutex);
        if (!isCurrentLocked(owner, generation))
            co_return result;
    }
    std::vector<NoteDocumentRow> rows;
    try {
        rows = co_await fetcher(owner, missing);
    } catch (...) {
        co_return result;
    }
    std::vector<NoteDocumentRow> accepted;
    LoaderCustody custody;
    {
        std::lock_guard lock(m_mutex);
        for (auto &row : rows) {
            if (row.note.userId == owner && std::find(missing.begin(), missing.end(), row.note.id) != missing.end())
                accepted.push_back(std::move(row));
            else
                ++m_stats.droppedForeignRows;
        }
        custody = m_loaderCustody;
    }
    if (custody && !accepted.empty()) {
        std::vector<Note> notes;
        for (const auto &row : accepted)
            notes.push_back(row.note);
        const auto held = co_await custody(owner, notes);
        for (auto &row : accepted) {
            const auto it = held.find(row.note.id);
            if (it != held.end() && it->second.id == row.note.id && it->second.userId == owner) {
                row.note.body = it->second.body;
                row.note.content = it->second.content;
                row.note.docContent = it->second.docContent;
            }
        }
    }
    for (const auto &row : accepted) {
        {
            std::lock_guard lock(m_mutex);
            if (!isCurrentLocked(owner, generation)) {
                ++m_stats.droppedStaleGeneration;
                co_return result;
            }
            ++m_stats.networkLoads;
        }
        result[row.note.id] = row.note;
        std::weak_ptr<bool> alive = m_alive;
        QFuture<void> written = m_io->submit([this, alive, row, owner, generation] {
            if (alive.lock())
                writeDocument(row, owner, generation, false);
        });
        co_await written;
    }
    co_return result;
}

void NoteDocumentCache::finishLoad(const std::vector<QUuid> &ids, quint64 generation, bool speculative)
{
    std::lock_guard lock(m_mutex);
    if (m_generation != generation)
        return;
    for (const QUuid &id : ids)
        m_inFlight.remove(id);
    if (speculative)
        m_runningSpeculative = std::max<qint64>(0, m_runningSpeculative - 1);
    pumpLocked();
}

std::map<QUuid, std::shared_ptr<NoteDocumentCache::Batch>> NoteDocumentCache::startLoadsLocked(const std::vector<QUuid> &ids,
                                                                                               bool speculative)
{
    std::map<QUuid, std::shared_ptr<Batch>> started;
    if (!m_accountID || !m_fetcher)
        return started;
    const QUuid owner = *m_accountID;
    const quint64 generation = m_generation;
    const Fetcher fetcher = m_fetcher;
    if (speculative)
        ++m_runningSpeculative;
    auto batch = Batch::make();
    for (const QUuid &id : ids) {
        m_inFlight.insert(id, batch);
        started.emplace(id, batch);
    }
    // The batch runs on its own; its result is shared by every caller that awaits it. It starts
    // from the event loop so that it never runs under the lock.
    std::weak_ptr<bool> alive = m_alive;
    onMainThread([this, alive, ids, owner, generation, fetcher, speculative, batch] {
        if (!alive.lock()) {
            batch->resolve({});
            return;
        }
        [](NoteDocumentCache *self, std::weak_ptr<bool> alive, std::vector<QUuid> ids, QUuid owner, quint64 generation,
           Fetcher fetcher, bool speculative, std::shared_ptr<Batch> batch) -> QCoro::Task<void> {
            auto found = co_await self->load(ids, owner, generation, fetcher);
            if (alive.lock())
                self->finishLoad(ids, generation, speculative);
            batch->resolve(std::move(found));
        }(this, alive, ids, owner, generation, fetcher, speculative, batch);
    });
    return started;
}

std::shared_ptr<NoteDocumentCache::Batch> NoteDocumentCache::loadTaskLocked(const QUuid &id)
{
    if (!m_accountID)
        return nullptr;
    if (const auto existing = m_inFlight.value(id))
        return existing;
    m_queue.erase(std::remove_if(m_queue.begin(), m_queue.end(), [&](const Queued &q) { return q.id == id; }), m_queue.end());
    const auto started = startLoadsLocked({id}, false);
    const auto it = started.find(id);
    return it == started.end() ? nullptr : it->second;
}

QCoro::Task<std::optional<Note>> NoteDocumentCache::document(QUuid id)
{
    if (auto hit = cached(id))
        co_return hit;
    std::shared_ptr<Batch> batch;
    {
        std::lock_guard lock(m_mutex);
        batch = loadTaskLocked(id);
    }
    if (!batch)
        co_return std::nullopt;
    const auto found = co_await *batch;
    const auto it = found.find(id);
    if (it == found.end())
        co_return std::nullopt;
    co_return it->second;
}

void NoteDocumentCache::request(const std::vector<QUuid> &ids, NoteDocumentPriority priority)
{
    std::lock_guard lock(m_mutex);
    if (!m_accountID)
        return;
    std::vector<QUuid> needed;
    for (const QUuid &id : ids) {
        if (std::find(needed.begin(), needed.end(), id) != needed.end() || m_inFlight.contains(id))
            continue;
        const auto memory = m_memory.constFind(id);
        if (memory != m_memory.constEnd()) {
            const auto summary = m_summaries.constFind(id);
            if (summary == m_summaries.constEnd() || !summary->isNewer(memory->version))
                continue; // current in memory
        }
        needed.push_back(id);
    }
    const auto removeIf = [&](auto pred) { m_queue.erase(std::remove_if(m_queue.begin(), m_queue.end(), pred), m_queue.end()); };
    if (priority == NoteDocumentPriority::intent) {
        removeIf([&](const Queued &q) { return std::find(needed.begin(), needed.end(), q.id) != needed.end(); });
        for (const QUuid &id : needed)
            startLoadsLocked({id}, false);
        return;
    }
    if (priority == NoteDocumentPriority::visible)
        removeIf([](const Queued &q) { return q.priority < NoteDocumentPriority::intent; });
    else
        removeIf([](const Queued &q) { return q.priority == NoteDocumentPriority::adjacent; });
    for (const QUuid &id : needed)
        m_queue.push_back(Queued{id, priority});
    std::stable_sort(m_queue.begin(), m_queue.end(), [](const Queued &a, const Queued &b) { return a.priority > b.priority; });
    pumpLocked();
}

void NoteDocumentCache::pumpLocked()
{
    while (m_runningSpeculative < m_limits.speculativeConcurrency && !m_queue.empty()) {
        const NoteDocumentPriority p = m_queue.front().priority;
        std::vector<QUuid> batch;
        while (qint64(batch.size()) < std::max<qint64>(1, m_limits.speculativeBatch) && !m_queue.empty()
               && m_queue.front().priority == p) {
            const QUuid id = m_queue.front().id;
            m_queue.erase(m_queue.begin());
            if (!m_inFlight.contains(id))
                batch.push_back(id);
        }
        if (!batch.empty() && startLoadsLocked(batch, true).empty())
            return; // nothing can load (no fetcher)
    }
}

void NoteDocumentCache::clearQueue()
{
    std::lock_guard lock(m_mutex);
    m_queue.clear();
}

// ------------------------------------------------------------------ pins and invalidation

void NoteDocumentCache::pin(const QUuid &id)
{
    std::lock_guard lock(m_mutex);
    ++m_pins[id];
}

void NoteDocumentCache::unpin(const QUuid &id)
{
    std::lock_guard lock(m_mutex);
    const auto it = m_pins.find(id);
    if (it == m_pins.end())
        return;
    if (*it <= 1)
        m_pins.erase(it);
    else
        --*it;
    trimMemoryLocked(std::nullopt);
}

void NoteDocumentCache::setProtectedIDs(const QSet<QUuid> &ids)
{
    std::lock_guard lock(m_mutex);
    m_protectedIDs = ids;
}

void NoteDocumentCache::invalidate(const QUuid &id)
{
    QStringList files;
    {
        std::lock_guard lock(m_mutex);
        removeFromMemoryLocked(id);
        const auto disk = m_disk.constFind(id);
        if (disk != m_disk.constEnd()) {
            files << disk->fileName;
            m_disk.remove(id);
        }
    }
    deleteFiles(files);
}

void NoteDocumentCache::waitForIO()
{
    m_io->waitForIdle();
}

NoteDocumentCacheStats NoteDocumentCache::currentStats() const
{
    std::lock_guard lock(m_mutex);
    NoteDocumentCacheStats s = m_stats;
    s.memoryEntries = m_memory.size();
    s.memoryCost = 0;
    for (const auto &e : m_memory)
        s.memoryCost += e.cost;
    s.diskEntries = m_disk.size();
    s.diskBytes = 0;
    for (const auto &d : m_disk)
        s.diskBytes += d.bytes;
    return s;
}

// ------------------------------------------------------------------ authored words

std::optional<std::pair<NoteDocumentVersion, size_t>> NoteDocumentCache::diskWordsDigest(const QUuid &id,
                                                                                         const QUuid &owner,
                                                                                         quint64 generation)
{
    DiskMeta meta;
    {
        std::lock_guard lock(m_mutex);
        if (!isCurrentLocked(owner, generation) || !m_disk.contains(id))
            return std::nullopt;
        meta = m_disk.value(id);
    }
    const auto note = readEntry(accountFolder(owner) + QLatin1Char('/') + meta.fileName, id, owner, nullptr);
    if (!note)
        return std::nullopt;
    const auto digest = authoredWordsDigest(*note);
    if (!digest)
        return std::nullopt;
    std::lock_guard lock(m_mutex);
    if (isCurrentLocked(owner, generation) && m_disk.contains(id) && m_disk.value(id).fileName == meta.fileName)
        m_wordsDigests.insert(id, {meta.version, *digest});
    return std::make_pair(meta.version, *digest);
}

bool NoteDocumentCache::authoredWordsChanged(const Note &note, bool mayReadDisk)
{
    const auto micros = NoteTimestamp::micros(note.updatedAt);
    if (!micros)
        return false;
    enum { nothing, stamp, unknown } known = nothing;
    size_t storedDigest = 0;
    QUuid owner;
    quint64 generation = 0;
    {
        std::lock_guard lock(m_mutex);
        if (m_accountID && note.userId == *m_accountID) {
            const auto disk = m_disk.constFind(note.id);
            if (disk != m_disk.constEnd() && disk->version.updatedAtMicros >= *micros) {
                const auto digest = m_wordsDigests.constFind(note.id);
                if (digest != m_wordsDigests.constEnd() && digest->first == disk->version) {
                    known = stamp;
                    storedDigest = digest->second;
                } else {
                    known = unknown;
                    owner = *m_accountID;
                    generation = m_generation;
                }
            }
        }
    }
    const auto mine = authoredWordsDigest(note);
    switch (known) {
    case nothing:
        return false;
    case stamp:
        return !mine || *mine != storedDigest;
    case unknown:
        break;
    }
    if (!mayReadDisk)
        return true;
    std::weak_ptr<bool> alive = m_alive;
    const auto read = m_io->submit([this, alive, id = note.id, owner, generation]() {
        return alive.lock() ? diskWordsDigest(id, owner, generation) : std::nullopt;
    }).result();
    if (!read)
        return true;
    if (read->first.updatedAtMicros < *micros)
        return false;
    return !mine || *mine != read->second;
}

// ------------------------------------------------------------------ snapshot retention

bool NoteSnapshotRetention::carriesContent(const Note &note)
{
    return note.body || note.content || note.docContent;
}

NoteSnapshotRetention::Plan NoteSnapshotRetention::plan(const std::vector<Note> &notes, const QSet<QUuid> &keepWhole,
                                                        int limit)
{
    Plan plan{notes, {}};
    std::vector<std::pair<size_t, std::int64_t>> candidates;
    for (size_t i = 0; i < notes.size(); ++i) {
        const Note &n = notes[i];
        if (!carriesContent(n) || n.dailyKey || keepWhole.contains(n.id))
            continue;
        if (const auto micros = NoteTimestamp::micros(n.updatedAt))
            candidates.emplace_back(i, *micros);
    }
    if (int(candidates.size()) <= limit)
        return plan;
    std::stable_sort(candidates.begin(), candidates.end(), [](auto &a, auto &b) { return a.second > b.second; });
    for (size_t k = size_t(std::max(0, limit)); k < candidates.size(); ++k) {
        Note &row = plan.rows[candidates[k].first];
        plan.moved.push_back(row);
        row.body.reset();
        row.content.reset();
        row.docContent.reset();
    }
    return plan;
}

namespace {
std::vector<Note> restoreWords(std::vector<Note> rows, const std::vector<Note> &moved, const std::vector<Note> &notes,
                               NoteDocumentCache &cache, bool mayReadDisk)
{
    if (moved.empty())
        return rows;
    QHash<QUuid, size_t> first;
    for (size_t i = 0; i < notes.size(); ++i) {
        if (!first.contains(notes[i].id))
            first.insert(notes[i].id, i);
    }
    for (const Note &m : moved) {
        if (!NoteTimestamp::micros(m.updatedAt))
            continue;
        if (!cache.authoredWordsChanged(m, mayReadDisk))
            continue;
        const auto at = first.constFind(m.id);
        if (at == first.constEnd())
            continue;
        Note &row = rows[*at];
        row.body = m.body;
        row.content = m.content;
        row.docContent = m.docContent;
    }
    return rows;
}
} // namespace

std::vector<Note> NoteSnapshotRetention::retain(const std::vector<Note> &notes, const QSet<QUuid> &keepWhole,
                                                NoteDocumentCache &cache)
{
    Plan p = plan(notes, keepWhole, residentLimit);
    for (size_t i = 0; i < p.moved.size() && i < size_t(storeLimit); ++i)
        cache.insert(p.moved[i], std::nullopt, false);
    cache.waitForIO();
    return restoreWords(std::move(p.rows), p.moved, notes, cache, true);
}

std::vector<Note> NoteSnapshotRetention::retainWithoutStoring(const std::vector<Note> &notes,
                                                              const QSet<QUuid> &keepWhole, NoteDocumentCache &cache)
{
    Plan p = plan(notes, keepWhole, residentLimit);
    return restoreWords(std::move(p.rows), p.moved, notes, cache, false);
}

} // namespace pacted
