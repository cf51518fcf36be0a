#pragma once

#include "PactedKit/Support/Json.h"

namespace pacted {

// One thing the system has learned about the person.
struct UserFact
{
    QUuid id;
    QString kind;
    QString text;
    std::optional<double> weight;
    std::optional<QString> longevity;
    std::optional<QString> origin;
    std::optional<QString> source;
    std::optional<QString> subject;
    std::optional<QString> expiresAt;
    std::optional<QString> createdAt;
    std::optional<double> importance;
    std::optional<double> strength;
    std::optional<QString> lastAccessedAt;

    bool isPermanent() const { return longevity == QStringLiteral("permanent"); }
    // "Always", "Long-term", "This season", "Short-term"; "Long-term" otherwise.
    QString longevityLabel() const;

    PACTED_RECORD_CODING(UserFact)
};
PACTED_RECORD_HASH(UserFact)

// The person's mood on one day ("mood_logs").
struct MoodLog
{
    QUuid userId;
    QString date;
    qint64 mood = 0;
    std::optional<QString> note;

    // "<UPPER-CASE USER UUID>#<date>": one identity per person and day.
    QString id() const { return wire::uuidText(userId) + QLatin1Char('#') + date; }

    PACTED_RECORD_CODING(MoodLog)
};
PACTED_RECORD_HASH(MoodLog)

} // namespace pacted
