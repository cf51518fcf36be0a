#include "Pacted/Account/MacDistributionChannel.h"

#include "Pacted/App/AppConfigBootstrap.h"

namespace pacted::DistributionChannel {

MacDistributionChannel fromInfoValue(const nlohmann::json &value)
{
    if (!value.is_string())
        return MacDistributionChannel::standard;
    const QString text = QString::fromStdString(value.get<std::string>()).trimmed();
    if (text.compare(QLatin1String("DeveloperID"), Qt::CaseInsensitive) == 0)
        return MacDistributionChannel::developerID;
    if (text.compare(QLatin1String("AppStore"), Qt::CaseInsensitive) == 0)
        return MacDistributionChannel::appStore;
    return MacDistributionChannel::standard;
}

MacDistributionChannel current()
{
    const QByteArray forced = qgetenv(environmentOverride);
    if (!forced.isEmpty())
        return fromInfoValue(nlohmann::json(forced.toStdString()));
    const nlohmann::json info = AppConfigBootstrap::bundleInfo();
    if (!info.is_object() || !info.contains(infoKey))
        return MacDistributionChannel::standard;
    return fromInfoValue(info[infoKey]);
}

QString name(MacDistributionChannel channel)
{
    switch (channel) {
    case MacDistributionChannel::developerID:
        return QStringLiteral("developerID");
    case MacDistributionChannel::appStore:
        return QStringLiteral("appStore");
    case MacDistributionChannel::standard:
        break;
    }
    return QStringLiteral("standard");
}

} // namespace pacted::DistributionChannel
