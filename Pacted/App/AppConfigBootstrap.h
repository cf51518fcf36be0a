#pragma once

// The service configuration of the process, from the configuration file that is
// installed with the app (keys "SupabaseURL", "SupabaseKey" and "APIBaseURL"),
// each key overridable in development by PACTED_SUPABASE_URL, PACTED_SUPABASE_KEY
// and PACTED_API_BASE_URL (what `./x run` sets). A missing, malformed or
// placeholder value ends the process before anything is written.

#include "PactedKit/Config/PactedConfig.h"

#include <QtCore/QString>
#include <QtCore/QUrl>

#include <nlohmann/json.hpp>
#include <tl/expected.hpp>

#include <optional>

namespace pacted::AppConfigBootstrap {

inline constexpr const char *supabaseURLMessage =
    "SupabaseURL must be an absolute HTTPS URL and cannot use a placeholder host.";
inline constexpr const char *supabaseKeyMessage = "SupabaseKey is missing or still uses a placeholder value.";
inline constexpr const char *apiBaseURLMessage =
    "APIBaseURL must be an absolute HTTPS URL and cannot use a placeholder host.";
// The project host of the backend's sample configuration.
inline constexpr const char *placeholderProjectHost = "xyzcompany.supabase.co";

// The configuration file installed with the app (a resource of the program).
QString bundledConfigurationPath();

// The value of `key` when it is a string, trimmed; none when absent or not a string.
std::optional<QString> infoString(const nlohmann::json &info, const char *key);
std::optional<QUrl> validatedServiceURL(const QString &text);
bool isPlaceholderKey(const QString &key);

// The keys of the file with the development overrides of the environment applied.
nlohmann::json bundleInfo(const QString &path = bundledConfigurationPath());

// The configuration, or the fatal message of the first bad key.
tl::expected<PactedConfig, QString> load(const nlohmann::json &info);
// load(bundleInfo()); never returns on a bad value.
PactedConfig loadFromBundle();

} // namespace pacted::AppConfigBootstrap
