#include "PactedKit/Records/GoalDailyRead.h"

namespace pacted {

namespace {

constexpr const char *key(GoalDailyRead::CodingKeys k)
{
    for (const auto &[candidate, name] : WireNames<GoalDailyRead::CodingKeys>::names) {
        if (candidate == k)
            return name;
    }
    return nullptr;
}

const auto &citationFields()
{
    using T = GoalReadCitation;
    static const auto table = std::tuple{
        field("kind", &T::kind, Rule::Required),
        field("id", &T::id, Rule::Required),
        field("label", &T::label, Rule::Required),
    };
    return table;
}

const auto &receiptFields()
{
    using T = GoalReadSourceReceipt;
    static const auto table = std::tuple{
        field("kind", &T::kind, Rule::Required),
        field("status", &T::status, Rule::Required),
        field("count", &T::count, Rule::Required),
        field("limit", &T::limit, Rule::Optional),
    };
    return table;
}

// In key order: decoding stops at the first key that fails, encoding writes them so.
const auto &readFields()
{
    using T = GoalDailyRead;
    using K = GoalDailyRead::CodingKeys;
    static const auto table = std::tuple{
        field(key(K::id), &T::id, Rule::Required),
        field(key(K::text), &T::text, Rule::Required),
        field(key(K::source), &T::source, Rule::Required),
        field(key(K::userID), &T::userID, Rule::Required),
        field(key(K::goalID), &T::goalID, Rule::Required),
        field(key(K::dayKey), &T::dayKey, Rule::Required),
        field(key(K::domainSignature), &T::domainSignature, Rule::Required),
        field(key(K::generatedAt), &T::generatedAt, Rule::Required),
        field(key(K::createdAt), &T::createdAt, Rule::Required),
        field(key(K::updatedAt), &T::updatedAt, Rule::Required),
        field(key(K::contextVersion), &T::contextVersion, Rule::Optional),
        field(key(K::consentRevision), &T::consentRevision, Rule::Optional),
        field(key(K::timeZone), &T::timeZone, Rule::Optional),
        field(key(K::citations), &T::citations, Rule::Optional),
        field(key(K::sources), &T::sources, Rule::Optional),
    };
    return table;
}

bool isKnownVersion(qint64 version) { return version >= 1 && version <= 3; }

} // namespace

PACTED_DEFINE_RECORD_CODING(GoalReadCitation, citationFields)
PACTED_DEFINE_RECORD_CODING(GoalReadSourceReceipt, receiptFields)
PACTED_DEFINE_RECORD_CODING(GoalDailyRead, readFields)

namespace GoalReadEvidenceContract {

QStringList kinds(qint64 version)
{
    if (!isKnownVersion(version))
        return {};
    QStringList out{QStringLiteral("tasks"), QStringLiteral("habits"), QStringLiteral("notes"),
                    QStringLiteral("events"), QStringLiteral("focus"),  QStringLiteral("food")};
    if (version == 3)
        out.append(QStringLiteral("workouts"));
    return out;
}

qint64 maxReceipts(qint64 version)
{
    if (!isKnownVersion(version))
        return 0;
    return version == 3 ? 7 : 6;
}

bool accepts(const GoalDailyRead &read, qint64 version)
{
    if (!isKnownVersion(version))
        return false;
    const QStringList allowed = kinds(version);
    static const std::vector<GoalReadCitation> noCitations;
    static const std::vector<GoalReadSourceReceipt> noReceipts;
    const auto &citations = read.citations ? *read.citations : noCitations;
    const auto &receipts = read.sources ? *read.sources : noReceipts;
    if (qint64(citations.size()) > maxCitations || qint64(receipts.size()) > maxReceipts(version))
        return false;
    for (const auto &citation : citations) {
        if (!allowed.contains(citation.kind, Qt::CaseSensitive))
            return false;
    }
    for (const auto &receipt : receipts) {
        if (!allowed.contains(receipt.kind, Qt::CaseSensitive))
            return false;
    }
    return true;
}

} // namespace GoalReadEvidenceContract

} // namespace pacted
