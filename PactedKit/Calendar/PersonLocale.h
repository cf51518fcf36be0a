#pragma once

// The person's locale for dates, clock times and week starts: the process's
// default locale, or the one a test put in its place.

#include <QtCore/QLocale>

#include <optional>

namespace pacted::PersonLocale {

QLocale current();
// Replaces the answer of current() until reset with nullopt.
void setForTesting(std::optional<QLocale> locale);

} // namespace pacted::PersonLocale
