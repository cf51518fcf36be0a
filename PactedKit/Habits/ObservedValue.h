#pragma once

// The one way the habit models write an observed property: an equal value is stored
// silently, a different one is stored and announced.

#include <utility>

namespace pacted {

template <class Owner, class T, class V>
bool assignObserved(Owner *owner, T &member, V &&value, void (Owner::*changed)())
{
    if (member == value)
        return false;
    member = std::forward<V>(value);
    (owner->*changed)();
    return true;
}

} // namespace pacted
