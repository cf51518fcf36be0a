#pragma once

#include <QtCore/QString>
#include <QtCore/QUrl>

#include <optional>

namespace pacted {

// The service's web host and the alias that carries the "www" label in front of
// it. An API base URL given with the alias is rewritten to the canonical host.
inline constexpr const char *kCanonicalWebHost = "pacted.app";
inline constexpr const char *kAliasWebHost = "www.pacted.app";

// The three values without which nothing can reach a remote service.
struct PactedConfig {
    PactedConfig() = default;
    // The Supabase URL and key are stored unchanged; a present API base URL is
    // first passed through the web-host canonicalisation.
    PactedConfig(QUrl supabaseURL, QString supabaseKey, std::optional<QUrl> apiBaseURL);

    QUrl supabaseURL;
    QString supabaseKey;
    std::optional<QUrl> apiBaseURL;

    // Replaces the alias web host by the canonical one, keeping everything else;
    // any other URL (or one that cannot be rebuilt) comes back unchanged.
    static QUrl canonicalizedAPIBaseURL(const QUrl &url);

    friend bool operator==(const PactedConfig &, const PactedConfig &) = default;
};

// The one process-wide configuration slot. Filled by the launch bootstrap before
// any long-lived service exists; every accessor except isConfigured() stops the
// process when nothing was stored.
class AppConfig {
public:
    static void configure(const PactedConfig &config);
    static bool isConfigured();
    static PactedConfig requireConfig();
    static QUrl supabaseURL();
    static QString supabaseKey();
    static std::optional<QUrl> apiBaseURL();

    // The message the process stops with when the slot is read while empty.
    static const char *notConfiguredMessage();

    // Test processes only: empties the slot again.
    static void resetForTesting();
};

} // namespace pacted
