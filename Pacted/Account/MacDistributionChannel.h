#pragma once

// How this copy of the application reached the person. On Linux the value is a
// setting: the key "PactedMacDistributionChannel" of the installed configuration
// file (PACTED_DISTRIBUTION_CHANNEL overrides it in development). The file we
// ship names the direct-download channel, "DeveloperID".

#include <QtCore/QString>

#include <nlohmann/json.hpp>

namespace pacted {

enum class MacDistributionChannel { standard, developerID, appStore };

namespace DistributionChannel {
inline constexpr const char *infoKey = "PactedMacDistributionChannel";
inline constexpr const char *environmentOverride = "PACTED_DISTRIBUTION_CHANNEL";

// "DeveloperID" and "AppStore", trimmed and in any letter case; every other
// value (none, not text, anything else) is the standard channel.
MacDistributionChannel fromInfoValue(const nlohmann::json &value);
// The configuration file's value with the development override applied; read
// on every call.
MacDistributionChannel current();
QString name(MacDistributionChannel channel);
} // namespace DistributionChannel

} // namespace pacted
