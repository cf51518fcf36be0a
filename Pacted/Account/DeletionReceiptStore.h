#pragma once

// The crash-safe record of account deletions asked for on this machine
// ("mac-account-deletion-v1.json" in "PactedDeletionRecovery" of the data
// folder). An entry is written before the deletion request is sent, confirmed
// when the service confirms, and dropped once the account's local data is gone;
// an unconfirmed entry keeps the account quarantined at every launch. Every
// operation reads the file afresh and a write counts only once it reads back.
// The file is rewritten atomically (temporary file, sync, rename, folder sync);
// an unreadable file is never overwritten, only reported.

#include <QtCore/QDateTime>
#include <QtCore/QString>
#include <QtCore/QUuid>

#include <qcoro/qcorotask.h>

#include <optional>
#include <vector>

namespace pacted {

struct PendingDeletionSnapshot {
    enum class Kind { none, unreadable, pending };
    Kind kind = Kind::none;
    QList<QUuid> unconfirmed; // file order
    QList<QUuid> confirmed;
    friend bool operator==(const PendingDeletionSnapshot &, const PendingDeletionSnapshot &) = default;
};

class MacDeletionCleanupReceiptStore
{
public:
    static constexpr const char *schema = "pacted.mac-account-deletion/3";
    static constexpr const char *legacySchema = "pacted.mac-account-deletion/2";
    static constexpr const char *folderName = "PactedDeletionRecovery";
    static constexpr const char *fileName = "mac-account-deletion-v1.json";

    struct Entry {
        QUuid userID;
        double requestedAt = 0;                  // seconds since 2001-01-01 00:00:00 UTC
        std::optional<double> serverConfirmedAt; // same form
        friend bool operator==(const Entry &, const Entry &) = default;
    };

    // The default folder is "PactedDeletionRecovery" in the data folder.
    explicit MacDeletionCleanupReceiptStore(std::optional<QString> directory = std::nullopt);
    static MacDeletionCleanupReceiptStore &shared();

    QString directory() const { return m_directory; }
    QString filePath() const;

    QCoro::Task<bool> recordRequested(QUuid userID, QDateTime at);
    QCoro::Task<bool> recordServerConfirmed(QUuid userID, QDateTime at);
    QCoro::Task<PendingDeletionSnapshot> pendingSnapshot();
    QCoro::Task<bool> clearConfirmed(QUuid userID);
    QCoro::Task<bool> clearUnconfirmed(QUuid userID);

    static double referenceSeconds(const QDateTime &at);

private:
    bool record(const QUuid &userID, const QDateTime &at, bool confirmed);
    bool clear(const QUuid &userID, bool confirmed);
    std::optional<std::vector<Entry>> loadReceipt() const;
    bool writeReceipt(const std::vector<Entry> &entries);
    bool removeReceiptFile();
    void prepareFolder();

    QString m_directory;
};

} // namespace pacted
