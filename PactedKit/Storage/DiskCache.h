#pragma once

#include "PactedKit/Storage/StorageCoding.h"
#include "PactedKit/Support/SerialExecutor.h"

#include <QtCore/QFuture>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QUuid>

#include <functional>
#include <optional>

namespace pacted {

// Keyed JSON files, one per key ("<root>/<key>.json"), in the app's support folder.
//
// Every operation runs on one process-wide serial queue ("app.pacted.diskcache"). Loads,
// updates, removals and purges wait for their turn; saves are queued and return at once.
// Files are replaced atomically (temp file, fsync, rename, fsync of the folder) and are
// owner-only. Values are written in their local-cache form (StorageCoding.h).
//
// Keys are validated (not empty, not "." or "..", no "/", "\" or NUL) and never rewritten.
// Per-account keys end with "_" and the account's upper-case UUID text. Purging an account
// fences it for the rest of the process: its keys are held (neither read nor written) and its
// note documents are refused, so nothing a signed-out account writes late can reappear.
//
// "Sync" operations block until their work has run on the queue and must not be called from
// it; "on queue" operations do not switch queues: run them inside DiskCache::sync(...).
class DiskCache
{
public:
    static SerialExecutor &queue();

    // The app's support folder (Paths::applicationSupport()); the first call schedules the
    // owner-only sweep of that folder.
    static QString defaultRoot();

    static bool isValidKey(const QString &key);
    static QString uuidText(const QUuid &owner); // upper-case canonical text

    // Runs `fn` on the queue and waits for its result (inline when already on the queue).
    template<typename F>
    static auto sync(F &&fn) -> std::invoke_result_t<std::decay_t<F>>
    {
        if (queue().isCurrent())
            return fn();
        using R = std::invoke_result_t<std::decay_t<F>>;
        auto future = queue().submit(std::forward<F>(fn));
        if constexpr (std::is_void_v<R>)
            future.waitForFinished();
        else
            return future.result();
    }

    // ---- typed values

    template<class T>
    static std::optional<T> load(const QString &key)
    {
        return sync([key]() -> std::optional<T> {
            const auto bytes = loadBytesOnQueue(key);
            if (!bytes)
                return std::nullopt;
            return decodeFromLocalCache<T>(*bytes);
        });
    }

    // Queued; an invalid or held key, or a failed encoding or write, is dropped silently.
    template<class T>
    static void save(const T &value, const QString &key)
    {
        save(value, key, [](bool) {});
    }

    // Queued like save(); `completion` then runs on the queue with whether the file was written
    // (false for an invalid or held key, or a failed encoding or write).
    template<class T>
    static void save(const T &value, const QString &key, std::function<void(bool written)> completion)
    {
        queue().post([value, key, completion = std::move(completion)] {
            bool written = false;
            if (isValidKey(key) && !isHeldStorageKey(key)) {
                if (const auto bytes = encodeForLocalCache(value))
                    written = writeKeyOnQueue(key, *bytes);
            }
            completion(written);
        });
    }

    // Read-modify-write of one key in one turn of the queue. `transform` gets the old value
    // (none when missing or not decodable) and returns the new one. Answers the new value,
    // or none for an invalid or held key or when encoding or writing failed.
    template<class T>
    static std::optional<T> update(const QString &key, std::function<T(std::optional<T>)> transform)
    {
        return sync([key, transform = std::move(transform)] { return updateOnQueue<T>(key, transform); });
    }

    // The same as a queued work item; the future resolves (co_await-able) when it has run.
    template<class T>
    static QFuture<std::optional<T>> updateAsync(const QString &key, std::function<T(std::optional<T>)> transform)
    {
        return queue().submit([key, transform = std::move(transform)] { return updateOnQueue<T>(key, transform); });
    }

    // Waits until every save queued before it has finished.
    static void flush();

    // ---- note documents (on queue)
    static QString noteDocumentsDirectory(const QUuid &owner);
    static bool writeNoteDocument(const QUuid &owner, const QString &fileName, const QByteArray &bytes);
    static bool isOwnerPurged(const QUuid &owner);

    // ---- accounts and removal
    static void markOwnerPurged(const QUuid &owner);        // sync
    static bool purgeOwner(const QUuid &owner);             // sync
    static bool removeAndHold(const QString &key);          // sync
    static bool remove(const QString &key);                 // on queue
    static std::optional<quint64> removalGeneration(const QString &key); // on queue
    static bool removeAll();                                // sync
    static bool isHeldStorageKey(const QString &key);       // on queue

    // ---- configuration (sync)
    // Points the cache at `folder` (none: back to the default root) and forgets held keys,
    // purged owners, removal generations and undeletable names.
    static void setRoot(const std::optional<QString> &folder);
    static QString root(); // sync
    // Test hook: file names whose removal fails with a permission error.
    static void setUndeletableNames(const QSet<QString> &names);

    // ---- byte-level steps (on queue)
    static std::optional<QByteArray> loadBytesOnQueue(const QString &key);
    static bool writeKeyOnQueue(const QString &key, const QByteArray &bytes);
    static QString rootOnQueue();

private:
    template<class T>
    static std::optional<T> updateOnQueue(const QString &key, const std::function<T(std::optional<T>)> &transform)
    {
        if (!isValidKey(key) || isHeldStorageKey(key))
            return std::nullopt;
        std::optional<T> old;
        if (const auto bytes = loadFileOnQueue(key))
            old = decodeFromLocalCache<T>(*bytes);
        T next = transform(std::move(old));
        const auto encoded = encodeForLocalCache(next);
        if (!encoded || !writeKeyOnQueue(key, *encoded))
            return std::nullopt;
        return next;
    }

    static std::optional<QByteArray> loadFileOnQueue(const QString &key);
};

} // namespace pacted
