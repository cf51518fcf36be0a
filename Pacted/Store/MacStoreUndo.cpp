// Held deletions: the row delete waits in the queue, marked held, while its
// toast offers "Undo"; the toast's end decides.

#include "Pacted/Store/MacStore.h"

namespace pacted {

namespace {

// What one held deletion shares between its toast handler, its Undo and its commit.
struct HeldDeletion
{
    std::optional<MacAccountScope> scope;
    PendingWrite write;
    bool held = false;
    bool pending = true;
    MacStore::AsyncConfirm confirm;
    MacStore::AsyncAfter after;
    std::function<void()> undo;
};

QCoro::Task<void> commitHeldDeletion(QPointer<MacStore> store, std::shared_ptr<HeldDeletion> deletion)
{
    if (!store)
        co_return;
    if (deletion->scope && !store->isScopeCurrent(*deletion->scope))
        co_return;
    bool confirmed = true;
    if (deletion->confirm) {
        auto confirming = deletion->confirm();
        confirmed = co_await std::move(confirming);
    }
    if (!store)
        co_return;
    if (!confirmed) {
        if (deletion->held)
            store->queue().cancelHeldForUndo(deletion->write.id);
        co_return;
    }
    if (deletion->scope && !store->isScopeCurrent(*deletion->scope))
        co_return;
    if (deletion->held)
        store->queue().releaseHeldForUndo(deletion->write.id);
    else
        store->queue().enqueue(deletion->write);
    auto flushing = store->queue().flush();
    co_await std::move(flushing);
    if (deletion->after) {
        auto after = deletion->after();
        co_await std::move(after);
    }
}

} // namespace

void MacStore::holdDeletionForUndo(const QString &message, const PendingWrite &write, AsyncConfirm confirm,
                                   AsyncAfter after, std::function<void()> undo)
{
    auto deletion = std::make_shared<HeldDeletion>();
    deletion->scope = accountScope();
    deletion->write = write;
    deletion->held = m_queue->enqueueHeldForUndo(write);
    deletion->confirm = std::move(confirm);
    deletion->after = std::move(after);
    deletion->undo = std::move(undo);

    QPointer<MacStore> self(this);
    const auto dismissed = [self, deletion](ToastDismissal reason) {
        if (reason == ToastDismissal::undone || !deletion->pending)
            return;
        deletion->pending = false;
        if (reason == ToastDismissal::reset)
            return; // an account change or a cleared toast: nothing is sent now
        auto committing = commitHeldDeletion(self, deletion);
        Q_UNUSED(committing);
    };
    const auto undoAction = [self, deletion] {
        if (!deletion->pending)
            return;
        deletion->pending = false;
        if (deletion->held) {
            if (!self || !self->queue().cancelHeldForUndo(deletion->write.id))
                return; // the delete left its hold; the record stays gone
        }
        if (deletion->undo)
            deletion->undo();
    };
    showToast(message, ToastKind::confirm, std::nullopt, dismissed, ToastUndo{QStringLiteral("Undo"), undoAction});
}

} // namespace pacted
