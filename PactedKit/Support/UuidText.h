#pragma once

#include "PactedKit/Support/Json.h"

#include <QtCore/QString>
#include <QtCore/QUuid>

#include <optional>

namespace pacted {

// A UUID in its 36-character 8-4-4-4-12 form, either letter case; no braces.
inline std::optional<QUuid> parseUuidText(QStringView text) { return wire::parseUuid(text); }

inline QString uuidUpper(const QUuid &id) { return wire::uuidText(id); }
inline QString uuidLower(const QUuid &id) { return id.toString(QUuid::WithoutBraces).toLower(); }

} // namespace pacted
