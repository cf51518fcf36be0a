#pragma once

// Dates written with localized templates ("jmm", "EEE", "MMMd", "EEEMMMd",
// "EEEE", "MMMMd", "MMMM", "MMM"), through Temporal::localizedString (ICU's
// pattern generator, the zone applied as its offset at the instant).

#include <QtCore/QDateTime>
#include <QtCore/QLocale>
#include <QtCore/QString>
#include <QtCore/QTimeZone>

#include <optional>

namespace pacted::LocalizedDateFormat {

QString string(const QDateTime &moment, const QString &dateTemplate, const QTimeZone &zone,
               const QLocale &locale = QLocale());

// A short month-and-day label ("May 3") of a timestamp or day key text,
// read as a timestamp with or without fractional seconds, else by its first
// ten characters as a day in `zone`; text that does not read is returned as
// it is.
std::optional<QString> shortDateLabel(const std::optional<QString> &text,
                                      const QTimeZone &zone = QTimeZone::systemTimeZone(),
                                      const QLocale &locale = QLocale());

} // namespace pacted::LocalizedDateFormat
