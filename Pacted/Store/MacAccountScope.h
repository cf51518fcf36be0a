#pragma once

#include <QtCore/QUuid>

#include <optional>

namespace pacted {

// The account an asynchronous piece of store work started for: its user and the
// store's account generation then. Work compares it again before it applies a
// result, so a sign-out or an account switch in between wins.
struct MacAccountScope {
    QUuid userID;
    quint64 generation = 0;

    friend bool operator==(const MacAccountScope &, const MacAccountScope &) = default;

    // True only when the store holds a user, it is the scope's, and the generation matches.
    static bool matches(const MacAccountScope &scope, const std::optional<QUuid> &uid, quint64 generation)
    {
        return uid && *uid == scope.userID && generation == scope.generation;
    }
};

} // namespace pacted
