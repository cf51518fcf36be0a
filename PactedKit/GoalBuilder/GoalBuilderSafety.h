#pragma once

// The safety screen run over typed words before the goal builder plans them:
// the catalog's safety rules (ICU patterns, always case-insensitive) either
// redirect the person or block the goal. Every rule is evaluated; the ids of
// those that counted come back sorted with the copy the views show instead.

#include "PactedKit/Records/GoalBuilderContract.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <optional>

namespace pacted {

// The catalog's safety section.
struct GoalSafetyRules
{
    struct Rule
    {
        QString id;
        QString verdict; // "block" blocks; anything else redirects
        QString pattern;

        PACTED_RECORD_CODING(Rule)
    };
    // The medication-change rule counts unless the words name a need for a
    // substance without naming the substance.
    struct Taper
    {
        QString needsSubstance;
        QString substance;

        PACTED_RECORD_CODING(Taper)
    };
    struct Copy
    {
        QString block;
        QString redirect;
        QString substance;

        PACTED_RECORD_CODING(Copy)
    };

    qint64 version = 0;
    std::vector<Rule> rules;
    Taper taper;
    Copy copy;

    PACTED_RECORD_CODING(GoalSafetyRules)
};
PACTED_RECORD_HASH(GoalSafetyRules::Rule)
PACTED_RECORD_HASH(GoalSafetyRules::Taper)
PACTED_RECORD_HASH(GoalSafetyRules::Copy)
PACTED_RECORD_HASH(GoalSafetyRules)

struct GoalBuilderSafetyVerdict
{
    BuilderSafety safety = BuilderSafety::allow;
    QStringList ruleSignals; // the ids of the rules that counted, sorted
    std::optional<QString> copyId;

    bool operator==(const GoalBuilderSafetyVerdict &) const = default;
};
size_t qHash(const GoalBuilderSafetyVerdict &verdict, size_t seed = 0) noexcept;

namespace GoalBuilderSafety {

inline constexpr const char *medicationChangeRule = "redirect.medication_change";
inline constexpr const char *substanceDependenceRule = "redirect.substance_dependence";

// Never fails: a pattern that does not compile never matches (and is logged
// without the screened words).
GoalBuilderSafetyVerdict screen(const QString &text, const GoalSafetyRules &rules);
// Whether the pattern compiles as a safety pattern.
bool compiles(const QString &pattern);

} // namespace GoalBuilderSafety

} // namespace pacted
