#include "Pacted/Account/SignInRules.h"

#include "Pacted/App/AppConfigBootstrap.h"
#include "PactedKit/Config/PactedConfig.h"

#include <QtCore/QStringList>

namespace pacted::SignInRules {

namespace {

bool isDomainLabel(const QString &label)
{
    if (label.isEmpty() || label.startsWith(QLatin1Char('-')) || label.endsWith(QLatin1Char('-')))
        return false;
    for (const QChar c : label) {
        if (!(c.isLetter() || c.isNumber() || c == QLatin1Char('-')))
            return false;
    }
    return true;
}

std::optional<QString> configurationString(const char *key)
{
    const nlohmann::json info = AppConfigBootstrap::bundleInfo();
    if (const auto value = AppConfigBootstrap::infoString(info, key); value && !value->isEmpty())
        return value;
    return std::nullopt;
}

} // namespace

bool isPlausibleEmail(const QString &typed)
{
    const QString text = typed.trimmed();
    if (text.isEmpty())
        return false;
    for (const QChar c : text) {
        if (c.isSpace())
            return false;
    }
    const QStringList parts = text.split(QLatin1Char('@'), Qt::KeepEmptyParts);
    if (parts.size() != 2)
        return false;
    const QString &local = parts[0];
    if (local.isEmpty() || local.startsWith(QLatin1Char('.')) || local.endsWith(QLatin1Char('.'))
        || local.contains(QLatin1String("..")))
        return false;
    const QStringList labels = parts[1].split(QLatin1Char('.'), Qt::KeepEmptyParts);
    if (labels.size() < 2)
        return false;
    for (const QString &label : labels) {
        if (!isDomainLabel(label))
            return false;
    }
    const QString &last = labels.last();
    if (last.size() < 2)
        return false;
    for (const QChar c : last) {
        if (!c.isLetter())
            return false;
    }
    return true;
}

QString normalizedEmail(const QString &typed) { return typed.trimmed().toLower(); }

QString filteredCode(const QString &typed)
{
    QString kept;
    for (const QChar c : typed) {
        if (c.isNumber())
            kept.append(c);
        if (kept.size() == codeLength)
            break;
    }
    return kept;
}

QString resendTitle(int secondsLeft)
{
    if (secondsLeft < 1)
        return QStringLiteral("Resend code");
    return QStringLiteral("Resend in ") + QString::number(qlonglong(secondsLeft)) + QStringLiteral("s");
}

namespace {

QString originText(const QUrl &webOrigin)
{
    QString text = webOrigin.toString();
    while (text.endsWith(QLatin1Char('/')))
        text.chop(1);
    return text;
}

} // namespace

QString legalMarkdown(const QUrl &webOrigin)
{
    const QString origin = originText(webOrigin);
    return QStringLiteral("By continuing, you agree to the [Terms of Service](") + origin + QStringLiteral("/terms")
           + QStringLiteral(") and acknowledge the [Privacy Policy](") + origin + QStringLiteral("/privacy")
           + QStringLiteral(").");
}

QString legalHtml(const QUrl &webOrigin, const QString &linkColorName)
{
    const QString origin = originText(webOrigin).toHtmlEscaped();
    const QString style = QStringLiteral(" style=\"color:%1; text-decoration:none\"").arg(linkColorName);
    return QStringLiteral("By continuing, you agree to the <a href=\"%1/terms\"%2>Terms of Service</a> and acknowledge "
                          "the <a href=\"%1/privacy\"%2>Privacy Policy</a>.")
        .arg(origin, style);
}

QUrl webOrigin()
{
    if (const auto text = configurationString("PactedWebOrigin")) {
        const QUrl url(*text);
        if (url.isValid() && url.scheme() == QLatin1String("https") && !url.host().isEmpty())
            return url;
    }
    return QUrl(QStringLiteral("https://") + QString::fromLatin1(kCanonicalWebHost));
}

QString googleClientID() { return configurationString("PactedGoogleClientID").value_or(QString()); }

AppleControl appleControl(MacDistributionChannel channel, std::optional<bool> webAvailable)
{
    if (channel != MacDistributionChannel::developerID)
        return AppleControl::native;
    return webAvailable.value_or(false) ? AppleControl::web : AppleControl::none;
}

} // namespace pacted::SignInRules
