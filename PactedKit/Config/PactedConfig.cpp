#include "PactedKit/Config/PactedConfig.h"

#include <QtCore/QtGlobal>

#include <mutex>

namespace pacted {

namespace {

std::mutex &slotMutex()
{
    static std::mutex m;
    return m;
}

std::optional<PactedConfig> &slot()
{
    static std::optional<PactedConfig> s;
    return s;
}

} // namespace

PactedConfig::PactedConfig(QUrl supabase, QString key, std::optional<QUrl> api)
    : supabaseURL(std::move(supabase)), supabaseKey(std::move(key))
{
    if (api)
        apiBaseURL = canonicalizedAPIBaseURL(*api);
}

QUrl PactedConfig::canonicalizedAPIBaseURL(const QUrl &url)
{
    if (!url.isValid())
        return url;
    const QString host = url.host();
    if (host.isEmpty())
        return url;
    if (host.toLower() != QLatin1String(kAliasWebHost))
        return url;
    QUrl rebuilt = url;
    rebuilt.setHost(QString::fromLatin1(kCanonicalWebHost));
    if (!rebuilt.isValid())
        return url;
    return rebuilt;
}

const char *AppConfig::notConfiguredMessage()
{
    return "PactedKit is not configured. Call AppConfig.configure(_:) at app launch.";
}

void AppConfig::configure(const PactedConfig &config)
{
    std::lock_guard lock(slotMutex());
    slot() = config;
}

bool AppConfig::isConfigured()
{
    std::lock_guard lock(slotMutex());
    return slot().has_value();
}

PactedConfig AppConfig::requireConfig()
{
    std::optional<PactedConfig> copy;
    {
        std::lock_guard lock(slotMutex());
        copy = slot();
    }
    if (!copy)
        qFatal("%s", notConfiguredMessage());
    return *copy;
}

QUrl AppConfig::supabaseURL() { return requireConfig().supabaseURL; }
QString AppConfig::supabaseKey() { return requireConfig().supabaseKey; }
std::optional<QUrl> AppConfig::apiBaseURL() { return requireConfig().apiBaseURL; }

void AppConfig::resetForTesting()
{
    std::lock_guard lock(slotMutex());
    slot().reset();
}

} // namespace pacted
