#pragma once

#include <QtCore/QHash>
#include <QtCore/QString>
#include <QtCore/QUuid>

#include <optional>

namespace pacted {

// Who a task is assigned to: an agent or a connection (each with an id and an
// optional display name), or the person themself.
struct TaskAssignee
{
    enum class Kind { agent, connection, self };

    Kind kind = Kind::self;
    QUuid id;                    // null for self
    std::optional<QString> name; // absent for self

    static TaskAssignee agent(const QUuid &id, std::optional<QString> name = std::nullopt)
    {
        return {Kind::agent, id, std::move(name)};
    }
    static TaskAssignee connection(const QUuid &id, std::optional<QString> name = std::nullopt)
    {
        return {Kind::connection, id, std::move(name)};
    }
    static TaskAssignee self() { return {}; }

    bool operator==(const TaskAssignee &other) const
    {
        if (kind != other.kind)
            return false;
        return kind == Kind::self || (id == other.id && name == other.name);
    }
};

inline size_t qHash(const TaskAssignee &value, size_t seed = 0) noexcept
{
    QtPrivate::QHashCombine combine;
    seed = combine(seed, int(value.kind));
    if (value.kind == TaskAssignee::Kind::self)
        return seed;
    seed = combine(seed, value.id);
    return value.name ? combine(combine(seed, true), *value.name) : combine(seed, false);
}

} // namespace pacted
