#pragma once

// The Today way of reading service timestamps and of fixing an instant on a
// day key: the card model, the to-do rows and the card formats share these.

#include <QtCore/QDateTime>
#include <QtCore/QString>
#include <QtCore/QTimeZone>

#include <optional>

namespace pacted::TodayCardTime {

// An internet date-time ("2026-03-09T14:30:00Z", with or without a fraction,
// "Z" or a colon offset); none otherwise.
std::optional<QDateTime> parseInstant(const QString &text);

// Noon of a day key ("2026-03-09", also "2026-3-9" or "2026--03-09") in the
// zone; none unless the key holds exactly three integers.
std::optional<QDateTime> noonOfDay(const QString &dayKey, const QTimeZone &calendar);

} // namespace pacted::TodayCardTime
