#pragma once

#include "PactedKit/Records/PactedDocContent.h"
#include "PactedKit/Support/Json.h"

#include <QtCore/QString>
#include <QtCore/QUuid>

#include <nlohmann/json.hpp>

#include <map>
#include <optional>

namespace pacted {

// One step in the local custody of one note revision, with the note's content at that
// revision: one line of the account's note custody journal ("pacted.note-custody/1").
// Members this version does not know, and kinds and routes written by another version, are
// kept exactly as read and written back unchanged.
struct NoteCustodyRecord {
    static inline const QString kSchema = QStringLiteral("pacted.note-custody/1");

    enum class KnownKind { commit, handOffIntent, handedOff, acknowledged, held, dropped };

    // A known kind, or the text of a kind this version does not know.
    struct Kind {
        std::optional<KnownKind> known;
        QString unrecognizedText;

        Kind(KnownKind k = KnownKind::commit) : known(k) {}
        static Kind unrecognized(QString text)
        {
            Kind k;
            k.known.reset();
            k.unrecognizedText = std::move(text);
            return k;
        }
        bool is(KnownKind k) const { return known && *known == k; }
        bool isUnrecognized() const { return !known; }
        QString text() const;
        static Kind fromText(const QString &text);
        bool operator==(const Kind &o) const
        {
            return known == o.known && (known || unrecognizedText == o.unrecognizedText);
        }
    };

    // How the edit was to reach the service when it was committed.
    struct RouteAtCommit {
        enum class Case { shared, privateRow, unknown, unrecognized };
        Case kase = Case::unknown;
        qint64 baseRevision = 0;       // shared only
        nlohmann::json unrecognizedObject; // unrecognized only: the object exactly as read

        static RouteAtCommit shared(qint64 base) { return {Case::shared, base, {}}; }
        static RouteAtCommit privateRow() { return {Case::privateRow, 0, {}}; }
        static RouteAtCommit unknown() { return {Case::unknown, 0, {}}; }
        bool isUnrecognized() const { return kase == Case::unrecognized; }
        nlohmann::json toJson() const;
        static RouteAtCommit fromJson(const nlohmann::json &object); // object already checked
        bool operator==(const RouteAtCommit &o) const;
    };

    QString schema = kSchema;
    QUuid entryID;
    QUuid ownerID;
    QUuid noteID;
    qint64 localRevision = 0;
    std::optional<QString> dailyKey;
    PactedDocContent content;
    RouteAtCommit routeAtCommit;
    double committedAt = 0; // seconds since 2001-01-01T00:00:00Z
    Kind kind;
    std::optional<QUuid> writeID;
    std::optional<QString> reason;
    std::optional<QUuid> rekeyedFrom;
    std::optional<qint64> rekeyedThrough;
    std::map<QString, nlohmann::json> extra; // unknown members, as read

    // A known kind and a route that is not unrecognized.
    bool isRecognized() const { return !kind.isUnrecognized() && !routeAtCommit.isUnrecognized(); }

    nlohmann::json toJson() const;
    static Decoded<NoteCustodyRecord> fromJson(const nlohmann::json &json);

    static double now(); // the current time as seconds since 2001-01-01
    static PactedDocContent emptyDocument();

    bool operator==(const NoteCustodyRecord &) const = default;
};

// Proof that a commit record is in the journal of the named custody generation.
struct NoteCustodyReceipt {
    QUuid entryID;
    QUuid noteID;
    qint64 localRevision = 0;
    std::optional<QUuid> custodyGeneration;
    bool operator==(const NoteCustodyReceipt &) const = default;
};

// The commit that was tried.
struct NoteCustodyAttempt {
    QUuid entryID;
    QUuid noteID;
    qint64 localRevision = 0;
    bool operator==(const NoteCustodyAttempt &) const = default;
};

// What a commit resolves with: attempt and receipt when the record was appended and applied;
// attempt alone when it was tried and not applied; neither when it was refused before a
// record was made.
struct NoteCustodyCommitOutcome {
    std::optional<NoteCustodyReceipt> receipt;
    std::optional<NoteCustodyAttempt> attempt;
    static const NoteCustodyCommitOutcome &empty();
    bool operator==(const NoteCustodyCommitOutcome &) const = default;
};

// Which step of the custody a hand-off operation reached.
enum class NoteCustodyHandOff { recorded, stale, refused };

} // namespace pacted
