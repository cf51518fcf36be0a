#include "PactedKit/Habits/HabitEditorPolicy.h"

namespace pacted {

namespace HabitCadenceChoices {

const QList<HabitCadenceChoice> &allCases()
{
    static const QList<HabitCadenceChoice> cases{HabitCadenceChoice::everyDay, HabitCadenceChoice::weekdays,
                                                 HabitCadenceChoice::weeklyGoal};
    return cases;
}

QString rawValue(HabitCadenceChoice choice)
{
    switch (choice) {
    case HabitCadenceChoice::everyDay: return QStringLiteral("everyDay");
    case HabitCadenceChoice::weekdays: return QStringLiteral("weekdays");
    case HabitCadenceChoice::weeklyGoal: return QStringLiteral("weeklyGoal");
    }
    return {};
}

std::optional<HabitCadenceChoice> fromRaw(const QString &raw)
{
    for (const auto choice : allCases())
        if (rawValue(choice) == raw)
            return choice;
    return std::nullopt;
}

QString title(HabitCadenceChoice choice)
{
    switch (choice) {
    case HabitCadenceChoice::everyDay: return QStringLiteral("Every day");
    case HabitCadenceChoice::weekdays: return QStringLiteral("Weekdays");
    case HabitCadenceChoice::weeklyGoal: return QStringLiteral("Weekly goal");
    }
    return {};
}

QString storedCadence(HabitCadenceChoice choice)
{
    switch (choice) {
    case HabitCadenceChoice::everyDay: return QStringLiteral("daily");
    case HabitCadenceChoice::weekdays: return QStringLiteral("weekdays");
    case HabitCadenceChoice::weeklyGoal: return QStringLiteral("custom");
    }
    return {};
}

std::optional<HabitCadenceChoice> recognized(const std::optional<QString> &stored, const std::optional<qint64> &target)
{
    if (!stored)
        return std::nullopt;
    const auto folded = stored->trimmed().toLower();
    if (folded == QLatin1String("daily"))
        return HabitCadenceChoice::everyDay;
    if (folded == QLatin1String("weekdays"))
        return HabitCadenceChoice::weekdays;
    if (folded == QLatin1String("weekly"))
        return !target || *target == 1 ? std::optional(HabitCadenceChoice::weeklyGoal) : std::nullopt;
    if (folded == QLatin1String("custom"))
        return target && *target >= 1 && *target <= 7 ? std::optional(HabitCadenceChoice::weeklyGoal) : std::nullopt;
    return std::nullopt;
}

} // namespace HabitCadenceChoices

namespace HabitCadenceAuthoring {
qint64 clampedWeeklyTarget(qint64 target) { return std::clamp(target, minWeeklyTarget, maxWeeklyTarget); }
qint64 normalizedWeeklyTarget(const std::optional<qint64> &target)
{
    return target ? clampedWeeklyTarget(*target) : defaultWeeklyTarget;
}
} // namespace HabitCadenceAuthoring

HabitCadenceDraft::HabitCadenceDraft(const std::optional<QString> &stored, const std::optional<qint64> &target)
    : choice(HabitCadenceChoices::recognized(stored, target))
    , storedCadence(stored)
    , storedWeeklyTarget(target)
{
    const bool storedWeekly = stored && stored->trimmed().toLower() == QLatin1String("weekly");
    weeklyTarget = storedWeekly && choice ? 1 : HabitCadenceAuthoring::normalizedWeeklyTarget(target);
}

bool HabitCadenceDraft::hasUnrecognizedStoredCadence() const
{
    return !explicitlyChosen && !HabitCadenceChoices::recognized(storedCadence, storedWeeklyTarget);
}

void HabitCadenceDraft::select(HabitCadenceChoice picked)
{
    choice = picked;
    explicitlyChosen = true;
    if (picked == HabitCadenceChoice::weeklyGoal)
        weeklyTarget = HabitCadenceAuthoring::clampedWeeklyTarget(weeklyTarget);
}

void HabitCadenceDraft::setWeeklyTarget(qint64 target)
{
    weeklyTarget = HabitCadenceAuthoring::clampedWeeklyTarget(target);
    choice = HabitCadenceChoice::weeklyGoal;
    explicitlyChosen = true;
}

std::optional<QString> HabitCadenceDraft::validationMessage() const
{
    if (choice == HabitCadenceChoice::weeklyGoal && explicitlyChosen
        && (weeklyTarget < HabitCadenceAuthoring::minWeeklyTarget || weeklyTarget > HabitCadenceAuthoring::maxWeeklyTarget))
        return HabitEditorSavePolicy::pickWeeklyTarget;
    return std::nullopt;
}

HabitCadenceFields HabitCadenceDraft::cadenceFields() const
{
    if (choice == HabitCadenceChoice::weekdays)
        return {QStringLiteral("weekdays"), std::nullopt};
    if (choice == HabitCadenceChoice::weeklyGoal)
        return {QStringLiteral("custom"), HabitCadenceAuthoring::clampedWeeklyTarget(weeklyTarget)};
    return {QStringLiteral("daily"), std::nullopt};
}

std::optional<HabitCadenceFields> HabitCadenceDraft::chosenCadenceFields() const
{
    if (!explicitlyChosen || !choice)
        return std::nullopt;
    return cadenceFields();
}

namespace HabitEditorSavePolicy {

std::optional<QString> validationMessage(const QString &name, const std::optional<HabitCadenceChoice> &choice,
                                         qint64 weeklyTarget, bool explicitlyChosen)
{
    if (name.trimmed().isEmpty())
        return nameFirst;
    HabitCadenceDraft draft;
    draft.choice = choice;
    draft.weeklyTarget = weeklyTarget;
    draft.explicitlyChosen = explicitlyChosen;
    return draft.validationMessage();
}

tl::expected<HabitEditorCommit, HabitEditorValidationError>
commit(const QString &name, const QString &category, HabitPolarity polarity, bool showOnCalendar,
       const QDateTime &timeOfDay, const HabitCadenceDraft &cadence, bool isCreating, const QTimeZone &zone)
{
    const auto trimmed = name.trimmed();
    if (const auto message = validationMessage(trimmed, cadence.choice, cadence.weeklyTarget, cadence.explicitlyChosen))
        return tl::unexpected(HabitEditorValidationError{*message});
    const auto parsed = HabitCategories::fromRaw(category);
    if (!parsed)
        return tl::unexpected(HabitEditorValidationError{pickGroup});

    HabitEditorCommit result;
    result.label = trimmed;
    result.category = isCreating && *parsed == HabitCategory::training
                          ? HabitCategories::rawValue(HabitCategory::nonNegotiables)
                          : category;
    if (polarity != HabitPolarity::restraint && showOnCalendar) {
        result.scheduledTime = scheduledTimeText(timeOfDay, zone);
        result.showOnCalendar = true;
    }
    if (isCreating || (cadence.choice && cadence.explicitlyChosen)) {
        const auto fields = cadence.cadenceFields();
        result.cadence = fields.cadence;
        result.weeklyTarget = fields.weeklyTarget;
        result.writesCadence = true;
    }
    result.kind = HabitPolarities::kindValue(polarity);
    return result;
}

QString scheduledTimeText(const QDateTime &time, const QTimeZone &zone)
{
    const auto local = time.toTimeZone(zone).time();
    return QString::asprintf("%02d:%02d", local.isValid() ? local.hour() : 0, local.isValid() ? local.minute() : 0);
}

} // namespace HabitEditorSavePolicy

namespace HabitArchiveCopy {
QString archivedToast(const QString &habitName)
{
    return QStringLiteral("Archived ") + habitName + QStringLiteral(". Find it under Archived on Habits.");
}
QString restoredToast(const QString &habitName) { return QStringLiteral("Restored ") + habitName + QLatin1Char('.'); }
QString archivedSectionTitle(qint64 count) { return QStringLiteral("Archived (%1)").arg(count); }
} // namespace HabitArchiveCopy

} // namespace pacted
