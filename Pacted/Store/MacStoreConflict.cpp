#include "Pacted/Store/MacStore.h"

namespace pacted {

namespace {

QCoro::Task<void> refreshAfterConflict(QPointer<MacStore> store, MacAccountScope scope, QStringList tables)
{
    if (!store || !store->isScopeCurrent(scope))
        co_return;
    auto refreshing = store->refreshTables(tables);
    co_await std::move(refreshing);
    if (!store || !store->isScopeCurrent(scope))
        co_return; // signed out or switched meanwhile: no notice
    store->showToast(MacStore::conflictRefreshedText());
}

} // namespace

const QString &MacStore::conflictRefreshedText()
{
    static const QString text = QStringLiteral("This changed on another device. Pacted refreshed it.");
    return text;
}

void MacStore::handleConditionalConflict(const QSet<QString> &tables)
{
    const auto scope = accountScope();
    if (!scope)
        return;
    QStringList names(tables.cbegin(), tables.cend());
    names.sort();
    auto refreshing = refreshAfterConflict(QPointer<MacStore>(this), *scope, names);
    Q_UNUSED(refreshing);
}

} // namespace pacted
