#pragma once

#include <QtCore/QString>

namespace pacted::SupportCopy {

// The subtitle of the Support row of the settings window.
inline QString subtitle() { return QStringLiteral("Get help from our team"); }

} // namespace pacted::SupportCopy
