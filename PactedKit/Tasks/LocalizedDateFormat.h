#pragma once

// Dates written with localized templates ("jmm", "EEE", "MMMd", "EEEMMMd",
// "EEEE", "MMMMd", "MMMM", "MMM"). The best pattern for a template comes from
// ICU's pattern generator, cached per template and locale; the time zone is
// applied as the fixed offset that QTimeZone gives for the instant, so the
// system's zone data decides every wall-clock step and ICU only formats.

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
