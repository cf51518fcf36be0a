#pragma once

// The unfinished capture line held while the panel is closed, for one account
// scope only, with a generation that refuses a stale write: a view writes back
// only against the generation it last saw.

#include <QtCore/QString>

#include <optional>
#include <utility>

namespace pacted {

template <class Scope>
class CaptureDraftSlot
{
public:
    struct Snapshot
    {
        quint64 generation = 0;
        QString text; // empty unless the draft belongs to the asked scope
        bool operator==(const Snapshot &) const = default;
    };

    quint64 generation() const { return m_generation; }

    Snapshot snapshot(const std::optional<Scope> &scope) const
    {
        if (scope && m_held && m_held->first == *scope)
            return {m_generation, m_held->second};
        return {m_generation, QString()};
    }

    // The generation after the write; nothing when the scope is absent or the
    // writer saw another generation. A blank text drops the draft.
    std::optional<quint64> update(const QString &text, const std::optional<Scope> &scope, quint64 expectedGeneration)
    {
        if (!scope || expectedGeneration != m_generation)
            return std::nullopt;
        const QString kept = text.trimmed().isEmpty() ? QString() : text;
        if (m_held && m_held->first == *scope && m_held->second == kept)
            return m_generation;
        if (!m_held && kept.isEmpty())
            return m_generation;
        ++m_generation;
        if (kept.isEmpty())
            m_held.reset();
        else
            m_held = std::make_pair(*scope, kept);
        return m_generation;
    }

    void clear()
    {
        ++m_generation;
        m_held.reset();
    }

private:
    quint64 m_generation = 0;
    std::optional<std::pair<Scope, QString>> m_held;
};

} // namespace pacted
