#pragma once

// A goal daily read: a short text about one goal for one day, written by the service's
// cloud model, with the items it cites and a receipt for each evidence source it
// consulted. The service keeps one row per read in "goal_daily_reads"; the app only reads
// them.

#include "PactedKit/Support/Json.h"

#include <vector>

namespace pacted {

// Who wrote a daily read.
enum class GoalDailyReadSource { cloudAI };

template <>
struct WireNames<GoalDailyReadSource>
{
    static constexpr std::pair<GoalDailyReadSource, const char *> names[] = {
        {GoalDailyReadSource::cloudAI, "cloud_ai"},
    };
};

// One item that a read's text rests on.
struct GoalReadCitation
{
    QString kind;
    QUuid id;
    QString label;

    PACTED_RECORD_CODING(GoalReadCitation)
};
PACTED_RECORD_HASH(GoalReadCitation)

// One evidence source that the writer consulted: how many items it took, and the cap on
// them when there was one.
struct GoalReadSourceReceipt
{
    QString kind;
    QString status;
    qint64 count = 0;
    std::optional<qint64> limit;

    PACTED_RECORD_CODING(GoalReadSourceReceipt)
};
PACTED_RECORD_HASH(GoalReadSourceReceipt)

struct GoalDailyRead
{
    // The row's keys, in the order they are read and written.
    enum class CodingKeys {
        id,
        text,
        source,
        userID,
        goalID,
        dayKey,
        domainSignature,
        generatedAt,
        createdAt,
        updatedAt,
        contextVersion,
        consentRevision,
        timeZone,
        citations,
        sources,
    };

    QUuid id;
    QUuid userID;
    QUuid goalID;
    // "yyyy-MM-dd" of the day the read is for.
    QString dayKey;
    // Opaque text; compared, never taken apart.
    QString domainSignature;
    QString text;
    // The service's timestamps, kept as received.
    QString generatedAt;
    GoalDailyReadSource source = GoalDailyReadSource::cloudAI;
    QString createdAt;
    QString updatedAt;
    // Absent stays absent: never read as zero or an empty list.
    std::optional<qint64> contextVersion;
    std::optional<qint64> consentRevision;
    std::optional<QString> timeZone;
    std::optional<std::vector<GoalReadCitation>> citations;
    std::optional<std::vector<GoalReadSourceReceipt>> sources;

    PACTED_RECORD_CODING(GoalDailyRead)
};
PACTED_RECORD_HASH(GoalDailyRead)

template <>
struct WireNames<GoalDailyRead::CodingKeys>
{
    using K = GoalDailyRead::CodingKeys;
    static constexpr std::pair<K, const char *> names[] = {
        {K::id, "id"},
        {K::text, "text"},
        {K::source, "source"},
        {K::userID, "user_id"},
        {K::goalID, "goal_id"},
        {K::dayKey, "day_key"},
        {K::domainSignature, "domain_signature"},
        {K::generatedAt, "generated_at"},
        {K::createdAt, "created_at"},
        {K::updatedAt, "updated_at"},
        {K::contextVersion, "context_version"},
        {K::consentRevision, "consent_revision"},
        {K::timeZone, "time_zone"},
        {K::citations, "citations"},
        {K::sources, "sources"},
    };
};

// Which citations and receipts a read may carry under each evidence contract version.
namespace GoalReadEvidenceContract {
inline constexpr qint64 maxCitations = 12;

// The evidence kinds of `version` (empty for an unknown version).
QStringList kinds(qint64 version);
// The cap on source receipts of `version` (0 for an unknown version).
qint64 maxReceipts(qint64 version);

// Whether the read's citations and receipts fit `version`: a known version, at most the
// caps, and only that version's kinds (exact text). An absent list counts as empty.
// Nothing else of the read is looked at.
bool accepts(const GoalDailyRead &read, qint64 version);
} // namespace GoalReadEvidenceContract

} // namespace pacted
