#pragma once

#include <QtCore/QString>
#include <QtCore/QUuid>

#include <optional>

namespace pacted::TodayNoteEmbed {

// The sections of the daily note that show Today content.
enum class Kind { top3, quickWins, habits };

// "today_top3", "today_quick_wins", "today_habits".
QString kindRawValue(Kind kind);
std::optional<Kind> kindFromRawValue(const QString &raw);

// The name-based UUID of version 5 (RFC 4122): SHA-1 over the namespace's 16
// bytes followed by the UTF-8 bytes of the name, first 16 bytes of the digest
// with the version and variant bits set. Deterministic.
QUuid uuidV5(const QString &name, const QUuid &nameSpace);

inline QUuid stableUUID(const QString &name, const QUuid &nameSpace)
{
    return uuidV5(name, nameSpace);
}

// The fixed namespace of the Today section blocks.
const QUuid &todaySectionNamespace();

// Exactly ten bytes "YYYY-MM-DD" of ASCII digits naming a real Gregorian date;
// any four-digit year, 0000 included.
bool isValidDayKey(const QString &key);

// "blk_" and the lower-case name-based UUID of "<owner lower-case>/<day>/<kind>";
// none when the day is not a valid day key.
std::optional<QString> todaySectionBlockID(const QUuid &owner, const QString &day, Kind kind);

} // namespace pacted::TodayNoteEmbed
