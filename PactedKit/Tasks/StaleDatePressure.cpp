#include "PactedKit/Tasks/StaleDatePressure.h"

#include "PactedKit/Records/Task.h"
#include "PactedKit/Calendar/DayKeys.h"

#include <algorithm>

namespace pacted::StaleDatePressure {

std::optional<Provenance> provenanceFromRaw(const QString &raw)
{
    if (raw == QLatin1String("authored"))
        return Provenance::authored;
    if (raw == QLatin1String("imported"))
        return Provenance::imported;
    if (raw == QLatin1String("unknown"))
        return Provenance::unknown;
    return std::nullopt;
}

QString rawValue(Provenance provenance)
{
    switch (provenance) {
    case Provenance::authored:
        return QStringLiteral("authored");
    case Provenance::imported:
        return QStringLiteral("imported");
    case Provenance::unknown:
        return QStringLiteral("unknown");
    }
    return {};
}

double floor(Provenance provenance)
{
    switch (provenance) {
    case Provenance::authored:
        return authoredFloor;
    case Provenance::imported:
        return importedFloor;
    case Provenance::unknown:
        return unknownFloor;
    }
    return unknownFloor;
}

const QSet<QString> &authoredSources()
{
    static const QSet<QString> sources{QStringLiteral("manual"), QStringLiteral("capture"),
                                       QStringLiteral("note")};
    return sources;
}

ProvenanceResult provenance(const std::optional<QString> &source,
                            const std::optional<QString> &createdByRole,
                            const std::optional<QString> &createdAt, const QTimeZone &localZone)
{
    const QString trimmed = source.value_or(QString()).trimmed();
    if (trimmed.isEmpty())
        return {std::nullopt, Provenance::unknown};
    if (!authoredSources().contains(trimmed))
        return {std::nullopt, Provenance::imported};
    if (createdByRole && *createdByRole == QLatin1String("agent"))
        return {std::nullopt, Provenance::imported};
    const auto moment = createdAt ? daykeys::readMoment(*createdAt, localZone) : std::nullopt;
    if (!moment)
        return {std::nullopt, Provenance::authored};
    return {daykeys::format(daykeys::dayIn(*moment, localZone)), Provenance::authored};
}

ProvenanceResult provenanceOf(const TaskItem &task, const QTimeZone &localZone)
{
    return provenance(task.source, task.createdByRole, task.createdAt, localZone);
}

int days(const QString &from, const QString &to)
{
    if (from.size() < 10 || to.size() < 10)
        return 0;
    const auto a = daykeys::parseStrict(QStringView(from).left(10));
    const auto b = daykeys::parseStrict(QStringView(to).left(10));
    if (!a || !b)
        return 0;
    return int(a->daysTo(*b));
}

double multiplier(const std::optional<QString> &dueDay, const QString &todayKey,
                  const std::optional<QString> &anchorDayKey, double minimumFloor,
                  Provenance provenance)
{
    if (!dueDay || dueDay->isEmpty())
        return 1;
    if (*dueDay == todayKey || !daykeys::before(*dueDay, todayKey))
        return 1;
    QString start = *dueDay;
    if (provenance == Provenance::authored && anchorDayKey && *anchorDayKey != *dueDay
        && daykeys::before(*dueDay, *anchorDayKey))
        start = *anchorDayKey;
    const int age = days(start, todayKey);
    if (age < graceDays + 1)
        return 1;
    const double floorValue = std::max(floor(provenance), minimumFloor);
    if (age > floorDays - 1)
        return floorValue;
    return 1 - double(age - graceDays) * (1 - floorValue) / double(floorDays - graceDays);
}

} // namespace pacted::StaleDatePressure
