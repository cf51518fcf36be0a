#pragma once

// The ICU time zone of a Qt time zone: by its IANA id, or, for a zone ICU does
// not know by that id (a fixed offset such as "UTC-05:00"), a zone of the same
// offset. The caller owns the result.

#include <QtCore/QTimeZone>

#include <unicode/timezone.h>

namespace pacted {

icu::TimeZone *createIcuTimeZone(const QTimeZone &zone);

} // namespace pacted
