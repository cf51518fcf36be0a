#include "Pacted/Account/MacSignOutDoor.h"

#include "Pacted/DesignSystem/ShellPolicies.h"
#include "Pacted/Store/MacStore.h"
#include "PactedKit/Account/AuthManager.h"
#include "PactedKit/WriteQueue/WriteQueue.h"

#include <QtCore/QPointer>

namespace pacted {

// ---- the store's side

std::optional<MacAccountScope> MacStoreSignOutPort::accountScope() const { return m_store.accountScope(); }

bool MacStoreSignOutPort::isScopeCurrent(const MacAccountScope &scope) const { return m_store.isScopeCurrent(scope); }

QCoro::Task<bool> MacStoreSignOutPort::prepareRetainedWorkForSignOut(bool discard, MacAccountScope scope)
{
    if (!m_store.isScopeCurrent(scope))
        co_return false;
    // Without discard the account's pending writes get one more chance to go.
    if (!discard && !m_store.queue().pending().empty()) {
        QPointer<MacStore> store(&m_store);
        QSet<QUuid> ids;
        for (const PendingWrite &write : m_store.queue().pending())
            ids.insert(write.id);
        auto flushing = m_store.queue().flush();
        co_await flushing;
        if (!store)
            co_return false;
        auto settling = m_store.queue().awaitSettled(ids, m_settleSeconds);
        co_await settling;
        if (!store)
            co_return false;
    }
    co_return m_store.isScopeCurrent(scope);
}

QCoro::Task<SignOutCounts> MacStoreSignOutPort::signOutPreflightSnapshot() { co_return signOutSnapshot(); }

SignOutCounts MacStoreSignOutPort::signOutSnapshot() const
{
    auto &queue = m_store.queue();
    const int rejected = int(queue.rejected().size());
    return {int(queue.pending().size()) + rejected, rejected};
}

bool MacStoreSignOutPort::hasPendingWrites() const { return !m_store.queue().pending().empty(); }

QCoro::Task<void> MacStoreSignOutPort::flushWrites() { co_await m_store.queue().flush(); }

QCoro::Task<void> MacStoreSignOutPort::performSignOutCleanup()
{
    m_store.signOut();
    co_return;
}

// ---- the host

MacSignOutDoorHost::MacSignOutDoorHost(AuthManager &auth, MacSignOutStorePort &store, Hooks hooks, QObject *parent)
    : QObject(parent), m_auth(auth), m_store(store), m_hooks(std::move(hooks))
{
    connect(&m_auth, &AuthManager::userIDChanged, this, [this] {
        setQuestion(std::nullopt);
        m_askedScope.reset();
        emit availabilityChanged();
    });
}

bool MacSignOutDoorHost::isAvailable() const { return m_auth.userID() && !deletionActive() && !m_signingOut; }

MacSignOutAction MacSignOutDoorHost::action()
{
    QPointer<MacSignOutDoorHost> self(this);
    return {isAvailable(), [self] {
                if (self)
                    self->requestSignOut();
            }};
}

bool MacSignOutDoorHost::isAsking() const { return m_question && m_question->owner == m_auth.userID(); }

bool MacSignOutDoorHost::sessionIs(const MacAccountScope &scope) const
{
    return m_auth.userID() && *m_auth.userID() == scope.userID;
}

void MacSignOutDoorHost::setQuestion(std::optional<Question> question)
{
    if (m_question == question)
        return;
    m_question = question;
    emit questionChanged();
}

void MacSignOutDoorHost::setSigningOut(bool on)
{
    if (m_signingOut == on)
        return;
    m_signingOut = on;
    emit availabilityChanged();
}

void MacSignOutDoorHost::setSignOutFailed(bool on)
{
    if (m_signOutFailed == on)
        return;
    m_signOutFailed = on;
    emit signOutFailedChanged();
}

void MacSignOutDoorHost::requestSignOut()
{
    if (m_signingOut || deletionActive())
        return;
    const auto scope = m_store.accountScope();
    if (!scope || !sessionIs(*scope))
        return;
    setSigningOut(true);
    auto requesting = request(*scope);
    Q_UNUSED(requesting);
}

QCoro::Task<void> MacSignOutDoorHost::request(MacAccountScope scope)
{
    QPointer<MacSignOutDoorHost> self(this);
    const bool ok = co_await m_store.prepareRetainedWorkForSignOut(false, scope);
    if (!self)
        co_return;
    setSigningOut(false);
    if (!m_store.isScopeCurrent(scope) || !sessionIs(scope) || deletionActive())
        co_return;
    m_askedScope = scope;
    const SignOutCounts counts = co_await m_store.signOutPreflightSnapshot();
    if (!self)
        co_return;
    if (ok || counts.unsynced >= 1) {
        if (deletionActive())
            co_return;
        const bool some = counts.unsynced >= 1;
        setQuestion(Question{m_auth.userID(), some ? counts.unsynced : 0, some ? counts.rejected : 0});
    } else {
        setSignOutFailed(true);
    }
}

void MacSignOutDoorHost::confirm(std::optional<Question> shown)
{
    if (!m_askedScope)
        return;
    const bool discard = shown && shown->unsynced >= 1;
    setQuestion(std::nullopt);
    const std::optional<QUuid> owner = shown ? shown->owner : std::nullopt;
    if (owner != m_auth.userID())
        return;
    auto signingOut = performSignOut(discard, *m_askedScope);
    Q_UNUSED(signingOut);
}

void MacSignOutDoorHost::keepChanges()
{
    if (m_store.hasPendingWrites()) {
        auto flushing = m_store.flushWrites();
        Q_UNUSED(flushing);
    }
    setQuestion(std::nullopt);
}

QCoro::Task<void> MacSignOutDoorHost::performSignOut(bool discard, MacAccountScope scope)
{
    if (m_signingOut)
        co_return;
    QPointer<MacSignOutDoorHost> self(this);
    QPointer<AuthManager> auth(&m_auth);
    setSigningOut(true);
    MacSignOutStorePort *store = &m_store;
    auto isCurrent = [self, store, scope] { return self && store->isScopeCurrent(scope) && self->sessionIs(scope); };
    auto isSessionCurrent = [self, scope] { return self && self->sessionIs(scope); };
    auto prepare = [self, store, scope](bool discarding) -> QCoro::Task<bool> {
        bool ok = co_await store->prepareRetainedWorkForSignOut(discarding, scope);
        if (ok && !discarding)
            ok = store->signOutSnapshot().unsynced < 1;
        co_return ok && self;
    };
    auto unbind = m_hooks.unbindPush;
    auto push = [unbind]() -> QCoro::Task<void> {
        if (unbind)
            co_await unbind();
    };
    auto cleanup = [store]() -> QCoro::Task<void> { co_await store->performSignOutCleanup(); };
    auto endSession = [auth]() -> QCoro::Task<void> {
        if (auth)
            co_await auth->signOut();
    };
    auto policy = ds::ShellSignOutPolicy::run(discard, isCurrent, isSessionCurrent, prepare, push, cleanup, endSession);
    const auto outcome = co_await policy;
    if (!self)
        co_return;
    setSigningOut(false);
    using Outcome = ds::ShellSignOutPolicy::Outcome;
    if (outcome == Outcome::refused && !discard && m_store.isScopeCurrent(scope)) {
        if (m_store.signOutSnapshot().unsynced >= 1) {
            m_askedScope = scope;
            if (deletionActive())
                co_return;
            const SignOutCounts again = m_store.signOutSnapshot();
            if (again.unsynced < 1) {
                setQuestion(std::nullopt);
                co_await performSignOut(false, scope);
            } else {
                setQuestion(Question{m_auth.userID(), again.unsynced, again.rejected});
            }
            co_return;
        }
    }
    setSignOutFailed(outcome == Outcome::refused);
}

} // namespace pacted
