#include "Pacted/App/AppConfigBootstrap.h"

#include <QtCore/QFile>

#include <cstdio>
#include <cstdlib>

// The app's resources live in a static library: they are registered on first use.
static void initPactedResources() { Q_INIT_RESOURCE(pacted); }

namespace pacted::AppConfigBootstrap {

QString bundledConfigurationPath() { return QStringLiteral(":/pacted/configuration.json"); }

std::optional<QString> infoString(const nlohmann::json &info, const char *key)
{
    if (!info.is_object())
        return std::nullopt;
    const auto it = info.find(key);
    if (it == info.end() || !it->is_string())
        return std::nullopt;
    return QString::fromStdString(it->get<std::string>()).trimmed();
}

std::optional<QUrl> validatedServiceURL(const QString &text)
{
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().toLower() != QLatin1String("https"))
        return std::nullopt;
    const QString host = url.host().toLower();
    if (host.isEmpty() || host.endsWith(QLatin1String(".invalid")) || host == QLatin1String(placeholderProjectHost))
        return std::nullopt;
    return url;
}

bool isPlaceholderKey(const QString &key)
{
    const QString k = key.trimmed().toLower();
    return k.isEmpty() || k.contains(QLatin1String("placeholder")) || k.contains(QLatin1String("your-anon-key"))
        || k.contains(QLatin1String("your-publishable-key"));
}

nlohmann::json bundleInfo(const QString &path)
{
    initPactedResources();
    nlohmann::json info = nlohmann::json::object();
    QFile file(path);
    if (file.open(QIODevice::ReadOnly)) {
        const QByteArray bytes = file.readAll();
        auto parsed = nlohmann::json::parse(bytes.begin(), bytes.end(), nullptr, false);
        if (parsed.is_object())
            info = std::move(parsed);
    }
    for (auto [key, variable] : {std::pair{"SupabaseURL", "PACTED_SUPABASE_URL"},
                                 std::pair{"SupabaseKey", "PACTED_SUPABASE_KEY"},
                                 std::pair{"APIBaseURL", "PACTED_API_BASE_URL"}})
        if (qEnvironmentVariableIsSet(variable))
            info[key] = qEnvironmentVariable(variable).toStdString();
    return info;
}

tl::expected<PactedConfig, QString> load(const nlohmann::json &info)
{
    const auto urlText = infoString(info, "SupabaseURL");
    const auto url = urlText ? validatedServiceURL(*urlText) : std::nullopt;
    if (!url)
        return tl::unexpected(QString::fromLatin1(supabaseURLMessage));
    const auto key = infoString(info, "SupabaseKey");
    if (!key || isPlaceholderKey(*key))
        return tl::unexpected(QString::fromLatin1(supabaseKeyMessage));
    std::optional<QUrl> api;
    if (const auto apiText = infoString(info, "APIBaseURL")) {
        api = validatedServiceURL(*apiText);
        if (!api)
            return tl::unexpected(QString::fromLatin1(apiBaseURLMessage));
    }
    return PactedConfig(*url, *key, api);
}

PactedConfig loadFromBundle()
{
    auto config = load(bundleInfo());
    if (!config) {
        const QByteArray message = config.error().toUtf8();
        std::fprintf(stderr, "Fatal error: %s\n", message.constData());
        std::fflush(stderr);
        std::_Exit(EXIT_FAILURE);
    }
    return *config;
}

} // namespace pacted::AppConfigBootstrap
