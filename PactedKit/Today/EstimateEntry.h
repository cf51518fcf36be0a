#pragma once

#include <QtCore/QString>

#include <optional>

namespace pacted {

// A custom time estimate typed by the person: trimmed, a base-10 integer
// (optional sign, digits only, no overflow), kept only from 1 to 600 minutes.
std::optional<int> parseEstimateMinutes(const std::optional<QString> &text);

} // namespace pacted
