#pragma once

// Value types of the goal builder that goal and habit rows carry nested.

#include "PactedKit/Support/Json.h"

namespace pacted {

enum class GBWeekday { mon, tue, wed, thu, fri, sat, sun, unknown };

template <>
struct WireNames<GBWeekday>
{
    static constexpr std::pair<GBWeekday, const char *> names[] = {
        {GBWeekday::mon, "mon"}, {GBWeekday::tue, "tue"}, {GBWeekday::wed, "wed"},
        {GBWeekday::thu, "thu"}, {GBWeekday::fri, "fri"}, {GBWeekday::sat, "sat"},
        {GBWeekday::sun, "sun"}, {GBWeekday::unknown, "unknown"},
    };
};

// The goal builder's life areas.
enum class BuilderAreaKey {
    bodyHealth,
    growthMind,
    wealthMoney,
    productivity,
    relationships,
    schoolStudy,
    hobbies,
    careerCraft,
    unknown,
};

template <>
struct WireNames<BuilderAreaKey>
{
    static constexpr std::pair<BuilderAreaKey, const char *> names[] = {
        {BuilderAreaKey::bodyHealth, "body_health"},
        {BuilderAreaKey::growthMind, "growth_mind"},
        {BuilderAreaKey::wealthMoney, "wealth_money"},
        {BuilderAreaKey::productivity, "productivity"},
        {BuilderAreaKey::relationships, "relationships"},
        {BuilderAreaKey::schoolStudy, "school_study"},
        {BuilderAreaKey::hobbies, "hobbies"},
        {BuilderAreaKey::careerCraft, "career_craft"},
        {BuilderAreaKey::unknown, "unknown"},
    };
};

// The goal planner's safety verdict. Any text it does not know, and any value
// that is not a text, reads as unknown.
enum class BuilderSafety { allow, redirect, block, unknown };

template <>
struct WireNames<BuilderSafety>
{
    static constexpr std::pair<BuilderSafety, const char *> names[] = {
        {BuilderSafety::allow, "allow"},
        {BuilderSafety::redirect, "redirect"},
        {BuilderSafety::block, "block"},
        {BuilderSafety::unknown, "unknown"},
    };
};

template <>
struct Codec<BuilderSafety>
{
    static Decoded<BuilderSafety> decode(const nlohmann::json &v)
    {
        if (!v.is_string())
            return BuilderSafety::unknown;
        return enumFromWire<BuilderSafety>(wire::fromUtf8(v.get_ref<const std::string &>())).value_or(BuilderSafety::unknown);
    }
    template <class J = nlohmann::json>
    static J encode(BuilderSafety v) { return wire::toUtf8(enumToWire(v)); }
};

// A goal's weekly check-in: on or off, the weekday and the local time.
struct GoalCheckinRule
{
    bool enabled = false;
    GBWeekday weekday = GBWeekday::unknown;
    QString localTime;

    PACTED_RECORD_CODING(GoalCheckinRule)
};
PACTED_RECORD_HASH(GoalCheckinRule)

// A habit-breaking rule of the goal builder.
struct BreakRule
{
    struct Relative
    {
        QString basis;
        qint64 observeDays = 0;
        std::optional<qint64> offset;

        PACTED_RECORD_CODING(Relative)
    };

    QString comparator;
    std::optional<double> count;
    std::optional<QString> unit;
    QString window;
    std::optional<Relative> relative;

    PACTED_RECORD_CODING(BreakRule)
};
PACTED_RECORD_HASH(BreakRule)
PACTED_RECORD_HASH(BreakRule::Relative)

// What one goal-builder commit created (camel-case keys).
struct CommitReceipt
{
    QString planId;
    QString goalId;
    QString noteId;
    std::optional<QString> practiceId;
    std::optional<QString> firstStepTaskId;
    QStringList milestoneIds;
    std::optional<QString> checkInEnrollmentId;
    bool replayed = false;
    std::optional<BuilderAreaKey> areaAddedKey;

    PACTED_RECORD_CODING(CommitReceipt)
};
PACTED_RECORD_HASH(CommitReceipt)

} // namespace pacted
