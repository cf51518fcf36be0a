#pragma once

#include <QtCore/QString>

#include <functional>

namespace pacted {

// Optional hooks around named stretches of work; nothing in the kit fills them.
struct KitPerf {
    static std::function<void(const QString &)> begin;
    static std::function<void(const QString &)> end;
    static void markBegin(const QString &name)
    {
        if (begin)
            begin(name);
    }
    static void markEnd(const QString &name)
    {
        if (end)
            end(name);
    }
};

} // namespace pacted
