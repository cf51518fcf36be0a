#pragma once

#include "PactedKit/Records/GoalBuilderContract.h"
#include "PactedKit/Records/AreaDef.h"

#include <map>
#include <vector>

namespace pacted {

using AreaList = std::vector<AreaDef>;

// Resolves stored area values (keys, labels, other letter case, aliases) to
// area identities against the person's areas and the built-in tables.
namespace AreaCatalog {

struct AreaIdentity
{
    enum class Kind { person, system, catalog, unknown };

    QString key;
    QString label;
    std::optional<QString> color;
    Kind kind = Kind::unknown;
    QString storedValue;

    bool operator==(const AreaIdentity &) const = default;
};

QString kindRawValue(AreaIdentity::Kind kind);
std::optional<AreaIdentity::Kind> kindFromRawValue(const QString &text);

inline constexpr quint64 fallbackColorValue = 0x173362;

const AreaList &defaults();
const QStringList &colorCycle();
const AreaDef &pactedOnboarding();
const AreaList &systemTaskAreas();
const AreaList &goalBuilderAreas();
const std::map<QString, QString> &aliases();

// Trimmed, inner runs of white space collapsed to one space.
QString normalizedText(const QString &text);
// "deep_work" -> "Deep work".
QString humanized(const QString &text);
// "Deep Work!" -> "deep_work".
QString slug(const QString &text);

AreaList resolved(const std::optional<AreaList> &areas);
AreaList taskAreas(const std::optional<AreaList> &areas);

std::optional<AreaIdentity> identity(const std::optional<QString> &name, const AreaList &areas);
std::optional<QString> colorHex(const std::optional<QString> &name, const AreaList &areas);
QString label(const std::optional<QString> &name, const AreaList &areas);
std::optional<QString> goalAreaKey(const std::optional<QString> &value, const AreaList &areas);
bool sameArea(const std::optional<QString> &a, const std::optional<QString> &b, const AreaList &areas);

// "#3A5BA0" -> 0x3A5BA0; unreadable text gives the fallback colour value.
quint64 hexUInt(const QString &color);

// Replaces the process-wide area list with the given areas (or the built-in
// ones), each label normalised.
void syncPalette(const std::optional<AreaList> &areas);

} // namespace AreaCatalog

size_t qHash(const AreaCatalog::AreaIdentity &value, size_t seed = 0) noexcept;

namespace OnboardingBreakdown {
// The seven onboarding areas, built once.
const AreaList &areas();
} // namespace OnboardingBreakdown

namespace BuilderAreaKeys {
// The goal-builder area's own definition, from the goal-builder areas.
std::optional<AreaDef> onboardingAreaDef(BuilderAreaKey key);
// An area of the list that carries the goal-builder area's key, else its own
// definition (which need not be in the list).
std::optional<AreaDef> onboardingResolvedArea(BuilderAreaKey key, const AreaList &areas);
} // namespace BuilderAreaKeys

} // namespace pacted
