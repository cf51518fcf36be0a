#pragma once

#include "PactedKit/Storage/DiskCache.h"
#include "PactedKit/Support/KitPerf.h"

#include <QtCore/QHash>
#include <QtCore/QHashFunctions>
#include <QtCore/QString>

#include <functional>
#include <map>
#include <memory>
#include <mutex>

namespace pacted {

namespace persistence_detail {
template<class T>
size_t hashOf(const T &value)
{
    const size_t seed = QHashSeed::globalSeed();
    if constexpr (storage_coding::IsList<T>::value)
        return qHashRange(value.begin(), value.end(), seed);
    else
        return qHash(value, seed);
}
} // namespace persistence_detail

// Writes the store's record lists to the disk cache under "<name>_<uidPrefix>" and skips a
// write whose value has not changed since the last one of the same name in this process.
// The hash of a value counts as written only once its file is on disk: a failed write (or one
// refused for a purged account) is tried again by the next persist of that value.
//
// Thread-safe: the compare-and-set of each name happens under one lock.
class PersistenceCoordinator
{
public:
    // `uidPrefix`: the account's upper-case UUID text, or "anon".
    explicit PersistenceCoordinator(QString uidPrefix, std::function<void(const QString &key)> onWrite = {})
        : m_uidPrefix(std::move(uidPrefix)), m_onWrite(std::move(onWrite)), m_state(std::make_shared<State>())
    {
    }

    const QString &uidPrefix() const { return m_uidPrefix; }
    QString cacheKey(const QString &name) const { return name + QLatin1Char('_') + m_uidPrefix; }

    template<class T>
    void persist(const T &value, const QString &name)
    {
        KitPerf::markBegin(QStringLiteral("persist.hash"));
        const size_t hash = persistence_detail::hashOf(value);
        bool write = false;
        {
            std::lock_guard lock(m_state->mutex);
            const auto last = m_state->lastHash.find(name);
            const auto pending = m_state->pendingHash.find(name);
            const bool same = pending != m_state->pendingHash.end() ? pending->second == hash
                                                                    : last != m_state->lastHash.end() && last->second == hash;
            if (!same) {
                m_state->pendingHash[name] = hash;
                write = true;
            }
        }
        if (write) {
            const QString key = cacheKey(name);
            std::weak_ptr<State> weak = m_state;
            DiskCache::save(value, key, [weak, name, hash](bool written) {
                const auto state = weak.lock();
                if (!state)
                    return;
                std::lock_guard lock(state->mutex);
                const auto pending = state->pendingHash.find(name);
                const bool latest = pending != state->pendingHash.end() && pending->second == hash;
                if (latest)
                    state->pendingHash.erase(pending);
                if (written)
                    state->lastHash[name] = hash;
                else if (latest)
                    state->lastHash.erase(name); // unknown on disk: the next persist writes
            });
            if (m_onWrite)
                m_onWrite(key);
        }
        KitPerf::markEnd(QStringLiteral("persist.hash"));
    }

    // Counts `value` as written for `name` without writing it.
    template<class T>
    void recordPersisted(const T &value, const QString &name)
    {
        std::lock_guard lock(m_state->mutex);
        m_state->pendingHash.erase(name);
        m_state->lastHash[name] = persistence_detail::hashOf(value);
    }

    // Forgets every hash: the next persist of each name writes.
    void reset()
    {
        std::lock_guard lock(m_state->mutex);
        m_state->lastHash.clear();
        m_state->pendingHash.clear();
    }

private:
    struct State {
        std::mutex mutex;
        std::map<QString, size_t> lastHash;    // on disk
        std::map<QString, size_t> pendingHash; // queued, not yet answered
    };

    QString m_uidPrefix;
    std::function<void(const QString &)> m_onWrite;
    std::shared_ptr<State> m_state;
};

} // namespace pacted
