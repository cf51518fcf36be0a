#pragma once

#include <QFuture>
#include <QFutureWatcher>
#include <QObject>

#include <type_traits>
#include <utility>

namespace pacted {

// Runs `handler` on the context's thread once `future` finishes with a result, and never when
// the context is destroyed first or the future is cancelled. The watcher is the context's child,
// so a context that goes away mid-flight simply drops the continuation (QFuture::then with a
// context asserts when that context dies before the future ends).
template <typename T, typename Handler>
void whenFinished(QObject *context, QFuture<T> future, Handler handler)
{
    auto *watcher = new QFutureWatcher<T>(context);
    QObject::connect(watcher, &QFutureWatcherBase::finished, watcher, [watcher, handler = std::move(handler)]() mutable {
        watcher->deleteLater();
        if (watcher->isCanceled())
            return;
        if constexpr (std::is_void_v<T>)
            handler();
        else
            handler(watcher->result());
    });
    watcher->setFuture(std::move(future));
}

} // namespace pacted
