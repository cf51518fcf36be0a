#pragma once

// The one door every sign-out passes. A control never ends the session itself:
// it calls the door's action, which asks the store how many of the account's
// changes the service has not confirmed, always asks the person to confirm,
// and then signs out in a fixed order (prepare the store's work, withdraw this
// device's push binding, clear the store, end the session), checking before
// each step that the signed-in account did not change underneath.

#include "Pacted/Store/MacAccountScope.h"

#include <QtCore/QObject>
#include <QtCore/QUuid>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace pacted {

class AuthManager;
class MacStore;

struct SignOutCounts {
    int unsynced = 0; // local changes the service has not confirmed
    int rejected = 0; // of those, the ones the service refused
    friend bool operator==(const SignOutCounts &, const SignOutCounts &) = default;
};

// What the door needs of the store.
class MacSignOutStorePort {
public:
    virtual ~MacSignOutStorePort() = default;
    virtual std::optional<MacAccountScope> accountScope() const = 0;
    virtual bool isScopeCurrent(const MacAccountScope &scope) const = 0;
    // Readies the account's retained work for sign-out; with `discard` it stops
    // waiting for unsynced work. False when that could not be done.
    virtual QCoro::Task<bool> prepareRetainedWorkForSignOut(bool discard, MacAccountScope scope) = 0;
    // The counts after open editors committed what was typed.
    virtual QCoro::Task<SignOutCounts> signOutPreflightSnapshot() = 0;
    virtual SignOutCounts signOutSnapshot() const = 0;
    virtual bool hasVanishedNoteWords() const = 0;
    virtual bool hasPendingWrites() const = 0;
    virtual QCoro::Task<void> flushWrites() = 0;
    virtual QCoro::Task<void> performSignOutCleanup() = 0;
};

// The store's side of the door over MacStore and its write queue.
class MacStoreSignOutPort final : public MacSignOutStorePort {
public:
    // Without discard, preparation waits up to `settleSeconds` for pending writes to go.
    explicit MacStoreSignOutPort(MacStore &store, double settleSeconds = 10)
        : m_store(store), m_settleSeconds(settleSeconds)
    {
    }
    std::optional<MacAccountScope> accountScope() const override;
    bool isScopeCurrent(const MacAccountScope &scope) const override;
    QCoro::Task<bool> prepareRetainedWorkForSignOut(bool discard, MacAccountScope scope) override;
    QCoro::Task<SignOutCounts> signOutPreflightSnapshot() override;
    SignOutCounts signOutSnapshot() const override;
    bool hasVanishedNoteWords() const override { return false; }
    bool hasPendingWrites() const override;
    QCoro::Task<void> flushWrites() override;
    QCoro::Task<void> performSignOutCleanup() override;

private:
    MacStore &m_store;
    double m_settleSeconds;
};

// The action controls call: run only while it is available.
struct MacSignOutAction {
    bool isAvailable = false;
    std::function<void()> run;
};

class MacSignOutDoorHost : public QObject {
    Q_OBJECT
public:
    struct Question {
        std::optional<QUuid> owner;
        int unsynced = 0;
        int rejected = 0;
        friend bool operator==(const Question &, const Question &) = default;
    };
    struct Hooks {
        std::function<bool()> deletionActive;            // an account deletion is in flight
        std::function<QCoro::Task<void>()> unbindPush;    // withdraws this device's push binding
    };

    MacSignOutDoorHost(AuthManager &auth, MacSignOutStorePort &store, Hooks hooks, QObject *parent = nullptr);

    bool isAvailable() const;
    MacSignOutAction action();
    // The body of the action: asks for the counts, then the question.
    void requestSignOut();

    std::optional<Question> question() const { return m_question; }
    // The question is shown only to the account it was asked for.
    bool isAsking() const;
    bool isSigningOut() const { return m_signingOut; }
    bool signOutFailed() const { return m_signOutFailed; }
    MacSignOutStorePort &store() const { return m_store; }

    // The confirmation's destructive answer, for the question it showed.
    void confirm(std::optional<Question> shown);
    // The confirmation's other answer: pending writes are sent; the question goes.
    void keepChanges();
    void dismissQuestion() { setQuestion(std::nullopt); }
    void dismissFailure() { setSignOutFailed(false); }
    // The deletion coordinator's activity changed: availability may have.
    void deletionActivityChanged() { emit availabilityChanged(); }

signals:
    void availabilityChanged();
    void questionChanged();
    void signOutFailedChanged();

private:
    QCoro::Task<void> request(MacAccountScope scope);
    QCoro::Task<void> performSignOut(bool discard, MacAccountScope scope);
    bool deletionActive() const { return m_hooks.deletionActive && m_hooks.deletionActive(); }
    bool sessionIs(const MacAccountScope &scope) const;
    void setQuestion(std::optional<Question> question);
    void setSigningOut(bool on);
    void setSignOutFailed(bool on);

    AuthManager &m_auth;
    MacSignOutStorePort &m_store;
    Hooks m_hooks;
    std::optional<Question> m_question;
    std::optional<MacAccountScope> m_askedScope;
    bool m_signingOut = false;
    bool m_signOutFailed = false;
};

} // namespace pacted
