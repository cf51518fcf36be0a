#pragma once

// The model behind the explanation of one automatic check-in: it loads the receipt the
// sheet was opened for, shows it only when it matches the sheet's identity in every part,
// and asks the service to undo the automatic check-in. A check-in the person made stays.

#include "PactedKit/Habits/HabitHealthEditor.h"

namespace pacted {

namespace HabitHealthExplanationCopy {
inline const QString notAvailable = QStringLiteral("This Apple Health check-in is not available.");
inline const QString notVerified = QStringLiteral("Couldn't verify this Apple Health check-in.");
inline const QString schemaUnavailable = QStringLiteral("Apple Health check-ins aren't available yet.");
inline const QString signInToSee = QStringLiteral("Sign in again to see this Apple Health check-in.");
inline const QString loadFailed = QStringLiteral("Couldn't load this Apple Health check-in. Try again.");
inline const QString changed = QStringLiteral("This check-in changed. Reload it before undoing.");
inline const QString signInToUndo = QStringLiteral("Sign in again to undo this check-in.");
} // namespace HabitHealthExplanationCopy

class HabitHealthExplanationController : public QObject
{
    Q_OBJECT
public:
    HabitHealthExplanationController(HabitHealthExplanationIdentity identity,
                                     std::shared_ptr<HabitHealthRepositoryProtocol> repository,
                                     std::function<bool()> isCurrent, QObject *parent = nullptr);

    const HabitHealthExplanationIdentity &identity() const { return m_identity; }
    bool loaded() const { return m_loaded; }
    bool busy() const { return m_busy; }
    const std::optional<QString> &status() const { return m_status; }
    const std::optional<HabitHealthReceipt> &receipt() const { return m_receipt; }
    bool admitted() const { return m_admitted; }
    bool undoAcknowledged() const { return m_undoAcknowledged; }

    void close() { m_closed = true; }
    QCoro::Task<> load();
    // True only when the service confirmed the undo.
    QCoro::Task<bool> undo();
    void resetForAccountChange();

signals:
    void loadedChanged();
    void busyChanged();
    void statusChanged();
    void receiptChanged();
    void admittedChanged();
    void undoAcknowledgedChanged();

private:
    bool isCurrentNow() const { return !m_closed && m_isCurrent && m_isCurrent(); }
    bool matches(const HabitHealthReceipt &receipt) const;
    void setLoaded(bool value);
    void setBusy(bool value);
    void setStatus(std::optional<QString> value);
    void setReceipt(std::optional<HabitHealthReceipt> value);
    void setAdmitted(bool value);
    void setUndoAcknowledged(bool value);

    HabitHealthExplanationIdentity m_identity;
    std::shared_ptr<HabitHealthRepositoryProtocol> m_repository;
    std::function<bool()> m_isCurrent;
    bool m_closed = false;
    bool m_loaded = false;
    bool m_busy = false;
    std::optional<QString> m_status;
    std::optional<HabitHealthReceipt> m_receipt;
    bool m_admitted = false;
    bool m_undoAcknowledged = false;
};

} // namespace pacted
