#include "PactedKit/Records/UserFact.h"

namespace pacted {

namespace {

// Written in the wire-key order, which differs from the field order.
const auto &factFields()
{
    using T = UserFact;
    static const auto table = std::tuple{
        field("id", &T::id, Rule::Required),
        field("kind", &T::kind, Rule::Required),
        field("text", &T::text, Rule::Required),
        field("weight", &T::weight, Rule::Optional),
        field("longevity", &T::longevity, Rule::Optional),
        field("origin", &T::origin, Rule::Optional),
        field("source", &T::source, Rule::Optional),
        field("subject", &T::subject, Rule::Optional),
        field("importance", &T::importance, Rule::Optional),
        field("strength", &T::strength, Rule::Optional),
        field("expires_at", &T::expiresAt, Rule::Optional),
        field("created_at", &T::createdAt, Rule::Optional),
        field("last_accessed_at", &T::lastAccessedAt, Rule::Optional),
    };
    return table;
}

const auto &moodFields()
{
    using T = MoodLog;
    static const auto table = std::tuple{
        field("user_id", &T::userId, Rule::Required),
        field("date", &T::date, Rule::Required),
        field("mood", &T::mood, Rule::Required),
        field("note", &T::note, Rule::Optional),
    };
    return table;
}

} // namespace

PACTED_DEFINE_RECORD_CODING(UserFact, factFields)
PACTED_DEFINE_RECORD_CODING(MoodLog, moodFields)

QString UserFact::longevityLabel() const
{
    if (longevity == QStringLiteral("permanent"))
        return QStringLiteral("Always");
    if (longevity == QStringLiteral("seasonal"))
        return QStringLiteral("This season");
    if (longevity == QStringLiteral("ephemeral"))
        return QStringLiteral("Short-term");
    return QStringLiteral("Long-term");
}

} // namespace pacted
