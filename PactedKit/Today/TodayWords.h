#pragma once

// The short texts of a priority (Today words), the reasons a priority was
// chosen, and the planner's card texts read leniently with their limits.

#include "PactedKit/Today/TodayJson.h"

namespace pacted {

enum class TodayWordsSource { model, templated };

QString rawValue(TodayWordsSource source); // "model", "template"
std::optional<TodayWordsSource> todayWordsSource(const QString &raw);

struct TodayWordsSurface
{
    QString text;
    QStringList evidenceIds;

    bool operator==(const TodayWordsSurface &) const = default;

    static TodayWordsSurface make(QString text, QStringList evidenceIds);
    static TodayWordsSurface decode(const nlohmann::json &json);
    nlohmann::json encode() const;
};

struct TodayWords
{
    TodayWordsSurface today;
    std::optional<TodayWordsSurface> later;
    TodayWordsSource source = TodayWordsSource::templated;

    bool operator==(const TodayWords &) const = default;

    static TodayWords decode(const nlohmann::json &json);
    nlohmann::json encode() const;
};

enum class TodayPriorityReasonCode {
    userPriority,
    duePressure,
    linkedGoal,
    currentSteer,
    carryForward,
    createdAge,
    calendarFit
};

QString rawValue(TodayPriorityReasonCode code);
std::optional<TodayPriorityReasonCode> todayPriorityReasonCode(const QString &raw);

struct TodayPriorityReason
{
    TodayPriorityReasonCode code = TodayPriorityReasonCode::userPriority;
    std::optional<QString> priorityLevel;
    std::optional<QString> due;
    std::optional<QString> goalId;
    std::optional<QString> titleText;
    std::optional<QString> createdOn;

    bool operator==(const TodayPriorityReason &) const = default;

    static TodayPriorityReason make(TodayPriorityReasonCode code, std::optional<QString> priorityLevel,
                                    std::optional<QString> due, std::optional<QString> goalId,
                                    std::optional<QString> titleText, std::optional<QString> createdOn);
    static TodayPriorityReason decode(const nlohmann::json &json);
    nlohmann::json encode() const;

    // Reads a list of reasons in their wire form (free code text); entries
    // whose code is unknown or whose fields break a rule are dropped. Fails
    // only when an entry cannot be read as the wire form at all.
    static std::vector<TodayPriorityReason> decodeRationale(const nlohmann::json &list);
};

// --- planner card texts -----------------------------------------------------

namespace TodayCardWireLimits {
inline constexpr int cardTitleMaxLength = 36;
inline constexpr int cardTitleMinWords = 2;
inline constexpr int cardTitleMaxWords = 6;
inline constexpr int cardTitleMaxWordLength = 14;
inline constexpr int descriptionMaxLength = 90;
inline constexpr int reasonCompactLength = 32;
inline constexpr int reasonMaxLength = 90;
inline constexpr int reasonMaxCount = 2;
inline constexpr int timeSentenceMaxLength = 72;
inline constexpr int stepTitleMaxLength = 32;
inline constexpr int stepMinCount = 2;
inline constexpr int stepMaxCount = 4;
} // namespace TodayCardWireLimits

struct TodayCardDescription
{
    QString text;
    QStringList evidence;
    bool operator==(const TodayCardDescription &) const = default;
    static TodayCardDescription decode(const nlohmann::json &json);
    nlohmann::json encode() const;
};

struct TodayCardReason
{
    QString text;
    QStringList evidence;
    bool operator==(const TodayCardReason &) const = default;
    static TodayCardReason decode(const nlohmann::json &json);
    nlohmann::json encode() const;
};

struct TodayTimeSentence
{
    QString text;
    TodayWordsSource source = TodayWordsSource::templated;
    bool operator==(const TodayTimeSentence &) const = default;
    static TodayTimeSentence decode(const nlohmann::json &json);
    nlohmann::json encode() const;
};

struct TodaySuggestedStep
{
    QString title;
    qint64 minutes = 0;
    bool operator==(const TodaySuggestedStep &) const = default;
    static TodaySuggestedStep decode(const nlohmann::json &json);
    nlohmann::json encode() const;
};

// 1 to 36 UTF-16 units, 2 to 6 words split at white space, no word longer
// than 14 Unicode scalars.
bool isCardTitle(const QString &text);

// Lenient readers of the five card fields of an object: any failure gives none.
namespace TodayCardWireDecoding {
std::optional<QString> cardTitle(const nlohmann::json &object, const char *key);
std::optional<TodayCardDescription> description(const nlohmann::json &object, const char *key);
std::optional<std::vector<TodayCardReason>> reasons(const nlohmann::json &object, const char *key);
std::optional<TodayTimeSentence> timeSentence(const nlohmann::json &object, const char *key);
std::optional<std::vector<TodaySuggestedStep>> suggestedSteps(const nlohmann::json &object, const char *key);
} // namespace TodayCardWireDecoding

} // namespace pacted
