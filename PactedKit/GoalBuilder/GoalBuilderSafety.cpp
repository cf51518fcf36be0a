#include "PactedKit/GoalBuilder/GoalBuilderSafety.h"

#include "PactedKit/Support/Log.h"
#include "PactedKit/Text/IcuRegex.h"

#include <QtCore/QHash>
#include <QtCore/QMutex>

#include <memory>

namespace pacted {

namespace {

const auto &ruleFields()
{
    using T = GoalSafetyRules::Rule;
    static const auto table = std::tuple{
        field("id", &T::id, Rule::Required),
        field("verdict", &T::verdict, Rule::Required),
        field("pattern", &T::pattern, Rule::Required),
    };
    return table;
}

const auto &taperFields()
{
    using T = GoalSafetyRules::Taper;
    static const auto table = std::tuple{
        field("needsSubstance", &T::needsSubstance, Rule::Required),
        field("substance", &T::substance, Rule::Required),
    };
    return table;
}

const auto &copyFields()
{
    using T = GoalSafetyRules::Copy;
    static const auto table = std::tuple{
        field("block", &T::block, Rule::Required),
        field("redirect", &T::redirect, Rule::Required),
        field("substance", &T::substance, Rule::Required),
    };
    return table;
}

const auto &safetyRulesFields()
{
    using T = GoalSafetyRules;
    static const auto table = std::tuple{
        field("version", &T::version, Rule::Required),
        field("rules", &T::rules, Rule::Required),
        field("taper", &T::taper, Rule::Required),
        field("copy", &T::copy, Rule::Required),
    };
    return table;
}

const Logger &safetyLog()
{
    static const Logger log("app.pacted.goals", "safety");
    return log;
}

struct PatternCache
{
    QMutex lock;
    QHash<QString, std::shared_ptr<const IcuRegex>> compiled;
};

PatternCache &patternCache()
{
    static auto *cache = new PatternCache; // leaked: lives until the process ends
    return *cache;
}

// The cached case-insensitive expression, or null when the pattern does not
// compile (never cached, so a corrected catalog takes effect at once).
std::shared_ptr<const IcuRegex> compiledSafetyPattern(const QString &pattern)
{
    PatternCache &cache = patternCache();
    QMutexLocker locker(&cache.lock);
    if (const auto found = cache.compiled.constFind(pattern); found != cache.compiled.constEnd())
        return *found;
    auto regex = std::make_shared<const IcuRegex>(pattern, IcuRegex::CaseInsensitive);
    if (!regex->isValid()) {
        // The pattern is the catalog's, never the person's words.
        safetyLog().error(QStringLiteral("safety pattern does not compile (%1): %2").arg(regex->errorText(), pattern));
        return nullptr;
    }
    cache.compiled.insert(pattern, regex);
    return regex;
}

bool matchesAnywhere(const QString &pattern, const QString &text)
{
    const auto regex = compiledSafetyPattern(pattern);
    return regex && regex->containsMatch(text);
}

} // namespace

PACTED_DEFINE_RECORD_CODING(GoalSafetyRules::Rule, ruleFields)
PACTED_DEFINE_RECORD_CODING(GoalSafetyRules::Taper, taperFields)
PACTED_DEFINE_RECORD_CODING(GoalSafetyRules::Copy, copyFields)
PACTED_DEFINE_RECORD_CODING(GoalSafetyRules, safetyRulesFields)

size_t qHash(const GoalBuilderSafetyVerdict &verdict, size_t seed) noexcept
{
    seed = qHashMulti(seed, enumToWire(verdict.safety), verdict.ruleSignals.size());
    for (const QString &signal : verdict.ruleSignals)
        seed = ::qHash(signal, seed);
    seed = ::qHash(verdict.copyId.has_value(), seed);
    if (verdict.copyId)
        seed = ::qHash(*verdict.copyId, seed);
    return seed;
}

namespace GoalBuilderSafety {

bool compiles(const QString &pattern)
{
    return compiledSafetyPattern(pattern) != nullptr;
}

GoalBuilderSafetyVerdict screen(const QString &text, const GoalSafetyRules &rules)
{
    QStringList counted;
    bool blocked = false;
    for (const auto &rule : rules.rules) {
        const auto regex = compiledSafetyPattern(rule.pattern);
        if (!regex || !regex->containsMatch(text))
            continue;
        if (rule.id == QLatin1String(medicationChangeRule)) {
            const auto needs = compiledSafetyPattern(rules.taper.needsSubstance);
            // Words of tapering count as a change of medication only when they
            // name what is tapered; without the veto pattern the rule counts.
            if (needs && needs->containsMatch(text) && !matchesAnywhere(rules.taper.substance, text))
                continue;
        }
        counted.append(rule.id);
        if (rule.verdict == QLatin1String("block"))
            blocked = true;
    }
    // Canonically composed texts compared by code point.
    std::sort(counted.begin(), counted.end(), [](const QString &a, const QString &b) {
        const QList<uint> left = a.normalized(QString::NormalizationForm_C).toUcs4();
        const QList<uint> right = b.normalized(QString::NormalizationForm_C).toUcs4();
        return std::lexicographical_compare(left.begin(), left.end(), right.begin(), right.end());
    });

    GoalBuilderSafetyVerdict verdict;
    if (blocked) {
        verdict.safety = BuilderSafety::block;
        verdict.copyId = rules.copy.block;
    } else if (!counted.isEmpty()) {
        verdict.safety = BuilderSafety::redirect;
        verdict.copyId = counted.contains(QLatin1String(substanceDependenceRule)) ? rules.copy.substance : rules.copy.redirect;
    } else {
        return verdict;
    }
    verdict.ruleSignals = std::move(counted);
    return verdict;
}

} // namespace GoalBuilderSafety

} // namespace pacted
