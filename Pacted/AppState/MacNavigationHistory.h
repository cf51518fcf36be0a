#pragma once

// The bounded back and forward history of the main window. Back from inside a
// temporary excursion (a search in the notes sidebar) returns to where the
// excursion began in one step; Forward restores the whole earlier history, not
// only one destination. Both stacks hold at most `limit` entries (the protected
// entries below an excursion do not count).

#include <QtCore/QList>

#include <optional>

namespace pacted {

template <class Destination>
class MacNavigationHistory {
public:
    struct TemporaryRoute {
        std::optional<Destination> start;
        qsizetype depth = 0;
        friend bool operator==(const TemporaryRoute &, const TemporaryRoute &) = default;
    };
    struct Snapshot {
        std::optional<Destination> current;
        QList<Destination> backStack;
        std::optional<TemporaryRoute> temporaryRoute;
        friend bool operator==(const Snapshot &, const Snapshot &) = default;
    };

    explicit MacNavigationHistory(qsizetype limit = 50) : m_limit(limit) {}

    const std::optional<Destination> &current() const { return m_current; }
    const QList<Destination> &backStack() const { return m_backStack; }
    const QList<Snapshot> &forwardStack() const { return m_forwardStack; }
    const std::optional<TemporaryRoute> &temporaryRoute() const { return m_temporaryRoute; }
    qsizetype limit() const { return m_limit; }

    // False when the destination is current already (the forward stack stays).
    bool record(const Destination &destination)
    {
        if (m_current && *m_current == destination)
            return false;
        m_forwardStack.clear();
        if (m_current) {
            m_backStack.append(*m_current);
            const qsizetype protectedCount = excursionDepth();
            const qsizetype above = m_backStack.size() - protectedCount;
            if (above > m_limit)
                m_backStack.remove(protectedCount, above - m_limit);
        }
        m_current = destination;
        return true;
    }

    std::optional<Destination> backTarget() const
    {
        if (excursionReturns())
            return m_temporaryRoute->start;
        if (m_backStack.isEmpty())
            return std::nullopt;
        return m_backStack.last();
    }

    QList<Destination> forwardTargets() const
    {
        QList<Destination> targets;
        for (const Snapshot &s : m_forwardStack)
            if (s.current)
                targets.append(*s.current);
        return targets;
    }

    std::optional<Destination> goBack()
    {
        if (excursionReturns()) {
            pushSnapshot();
            m_backStack.resize(m_temporaryRoute->depth);
            m_current = m_temporaryRoute->start;
            m_temporaryRoute.reset();
            return m_current;
        }
        if (m_backStack.isEmpty())
            return std::nullopt;
        pushSnapshot();
        m_current = m_backStack.takeLast();
        return m_current;
    }

    std::optional<Destination> goForward()
    {
        if (m_forwardStack.isEmpty())
            return std::nullopt;
        Snapshot snapshot = m_forwardStack.takeLast();
        if (!snapshot.current)
            return std::nullopt;
        m_current = snapshot.current;
        m_backStack = snapshot.backStack;
        m_temporaryRoute = snapshot.temporaryRoute;
        return m_current;
    }

    void replaceCurrent(const Destination &destination)
    {
        if (m_temporaryRoute)
            m_backStack.resize(std::min(m_backStack.size(), m_temporaryRoute->depth));
        else if (!m_backStack.isEmpty() && m_backStack.last() == destination)
            m_backStack.removeLast();
        m_temporaryRoute.reset();
        m_current = destination;
    }

    // Makes the destination current in place: both stacks and any excursion stay.
    void setCurrent(const Destination &destination) { m_current = destination; }

    void beginTemporaryRoute() { m_temporaryRoute = TemporaryRoute{m_current, m_backStack.size()}; }

    void endTemporaryRoute()
    {
        if (m_temporaryRoute && m_temporaryRoute->start && m_temporaryRoute->start == m_current)
            m_backStack.resize(std::min(m_backStack.size(), m_temporaryRoute->depth));
        m_temporaryRoute.reset();
    }

    void reset()
    {
        m_current.reset();
        m_backStack.clear();
        m_forwardStack.clear();
        m_temporaryRoute.reset();
    }

    friend bool operator==(const MacNavigationHistory &, const MacNavigationHistory &) = default;

private:
    qsizetype excursionDepth() const { return m_temporaryRoute ? std::min(m_temporaryRoute->depth, m_backStack.size()) : 0; }
    bool excursionReturns() const
    {
        return m_temporaryRoute && m_temporaryRoute->depth < m_backStack.size() && m_temporaryRoute->start;
    }
    void pushSnapshot()
    {
        m_forwardStack.append(Snapshot{m_current, m_backStack, m_temporaryRoute});
        if (m_forwardStack.size() > m_limit)
            m_forwardStack.remove(0, m_forwardStack.size() - m_limit);
    }

    qsizetype m_limit;
    std::optional<Destination> m_current;
    QList<Destination> m_backStack;
    QList<Snapshot> m_forwardStack;
    std::optional<TemporaryRoute> m_temporaryRoute;
};

} // namespace pacted
