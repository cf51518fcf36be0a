#pragma once

#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QTimeZone>

#include <optional>
#include <utility>

namespace pacted {

struct TaskItem;

// How much an overdue due day still weighs when tasks are ranked: 1 while it
// is at most a week old, falling in a straight line to a floor at three
// weeks. The floor depends on where the date came from.
namespace StaleDatePressure {

enum class Provenance { authored, imported, unknown };

std::optional<Provenance> provenanceFromRaw(const QString &raw);
QString rawValue(Provenance provenance);
double floor(Provenance provenance);

inline constexpr int graceDays = 7;
inline constexpr int floorDays = 21;
inline constexpr double authoredFloor = 0.2;
inline constexpr double importedFloor = 0.05;
inline constexpr double unknownFloor = 0.5;
inline constexpr double goalFloor = 0.2;
// Task sources that count as made in this application.
const QSet<QString> &authoredSources();

struct ProvenanceResult
{
    std::optional<QString> anchorDayKey;
    Provenance provenance = Provenance::unknown;
    friend bool operator==(const ProvenanceResult &, const ProvenanceResult &) = default;
};

// Provenance of a task from its source, creator role and creation time; the
// anchor is the local day (in `localZone`) on which an authored task was made.
ProvenanceResult provenance(const std::optional<QString> &source,
                            const std::optional<QString> &createdByRole,
                            const std::optional<QString> &createdAt,
                            const QTimeZone &localZone = QTimeZone::systemTimeZone());

ProvenanceResult provenanceOf(const TaskItem &task,
                              const QTimeZone &localZone = QTimeZone::systemTimeZone());

// Whole days from the first key to the second (UTC days); 0 when either
// does not read.
int days(const QString &from, const QString &to);

double multiplier(const std::optional<QString> &dueDay, const QString &todayKey,
                  const std::optional<QString> &anchorDayKey, double minimumFloor,
                  Provenance provenance);

} // namespace StaleDatePressure
} // namespace pacted
