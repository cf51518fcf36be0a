#include "PactedKit/Session/AppleSignIn.h"

#include "PactedKit/Config/PactedConfig.h"
#include "PactedKit/Session/PactedURLSession.h"
#include "PactedKit/Support/Settings.h"

#include <QtCore/QTextBoundaryFinder>
#include <QtCore/QUrlQuery>

#include <qcoro/qcorosignal.h>

namespace pacted {

namespace AppleDisplayName {

std::optional<QString> format(const std::optional<PersonNameComponents> &components)
{
    if (!components)
        return std::nullopt;
    QStringList parts;
    for (const QString &p : {components->givenName, components->middleName, components->familyName}) {
        if (!p.trimmed().isEmpty())
            parts.append(p.trimmed());
    }
    if (parts.isEmpty() && !components->nickname.trimmed().isEmpty())
        parts.append(components->nickname.trimmed());
    const QString text = parts.join(QLatin1Char(' ')).trimmed();
    if (text.isEmpty())
        return std::nullopt;
    return capped(text);
}

QString capped(const QString &text)
{
    if (text.size() <= 80)
        return text;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype end = 0;
    for (qsizetype next = finder.toNextBoundary(); next > 0; next = finder.toNextBoundary()) {
        if (next > 80)
            break;
        end = next;
    }
    return text.left(end);
}

void store(const std::optional<QString> &name, SettingsStore &defaults)
{
    if (!name || name->isEmpty())
        return;
    defaults.set(QString::fromLatin1(key), *name);
}

std::optional<QString> load(const SettingsStore &defaults)
{
    const auto value = defaults.string(QString::fromLatin1(key));
    if (!value)
        return std::nullopt;
    const QString trimmed = value->trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed;
}

void clear(SettingsStore &defaults) { defaults.remove(QString::fromLatin1(key)); }

} // namespace AppleDisplayName

namespace AppleWebSignInProbe {

QUrl authorizeURL(const QUrl &base)
{
    if (!base.isValid())
        return base;
    QUrl url = base;
    QString path = url.path();
    if (!path.endsWith(QLatin1Char('/')))
        path.append(QLatin1Char('/'));
    url.setPath(path + QStringLiteral("auth/v1/authorize"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("provider"), QStringLiteral("apple"));
    url.setQuery(query);
    if (!url.isValid())
        return base;
    return url;
}

Answer classify(int status, const std::optional<QString> &location)
{
    if (status >= 300 && status <= 399) {
        if (!location)
            return Answer::unknown;
        const QUrl url(*location, QUrl::StrictMode);
        if (url.isValid() && url.scheme().toLower() == QLatin1String("https")
            && url.host().toLower() == QLatin1String(appleHost))
            return Answer::available;
        return Answer::unknown;
    }
    if (status >= 400 && status <= 499)
        return Answer::unavailable;
    return Answer::unknown;
}

QCoro::Task<Answer> probe(QUrl base, double timeoutSeconds)
{
    URLRequest request;
    request.url = authorizeURL(base);
    request.method = "GET";
    request.timeoutSeconds = timeoutSeconds;
    auto result = co_await PactedURLSession::shared().dataRefusingRedirects(request);
    if (!result)
        co_return Answer::unknown;
    const QByteArray location = result->response.header("Location");
    co_return classify(result->response.status,
                       location.isEmpty() ? std::nullopt : std::optional<QString>(QString::fromUtf8(location)));
}

QCoro::Task<Answer> check()
{
    const QUrl base = AppConfig::supabaseURL();
    co_return co_await probe(base, 5);
}

} // namespace AppleWebSignInProbe

AppleWebSignInAvailability::AppleWebSignInAvailability(Probe probe, QObject *parent)
    : QObject(parent), m_probe(std::move(probe))
{
}

AppleWebSignInAvailability::AppleWebSignInAvailability(AppleWebSignInProbe::Answer answer, QObject *parent)
    : QObject(parent), m_probe([answer]() -> QCoro::Task<AppleWebSignInProbe::Answer> { co_return answer; })
{
    if (answer != AppleWebSignInProbe::Answer::unknown)
        applyAnswer(answer);
}

AppleWebSignInAvailability &AppleWebSignInAvailability::shared()
{
    static auto *instance = new AppleWebSignInAvailability(&AppleWebSignInProbe::check);
    return *instance;
}

void AppleWebSignInAvailability::applyAnswer(AppleWebSignInProbe::Answer answer)
{
    const bool available = answer == AppleWebSignInProbe::Answer::available;
    if (answer != AppleWebSignInProbe::Answer::unknown)
        m_settled = answer;
    if (available != m_isAvailable) {
        m_isAvailable = available;
        emit isAvailableChanged();
    }
}

QCoro::Task<void> AppleWebSignInAvailability::refreshIfNeeded()
{
    if (m_settled)
        co_return;
    if (m_inFlight) {
        co_await qCoro(this, &AppleWebSignInAvailability::probeFinished);
        co_return;
    }
    m_inFlight = true;
    const AppleWebSignInProbe::Answer answer = co_await m_probe();
    m_inFlight = false;
    applyAnswer(answer);
    emit probeFinished();
}

} // namespace pacted
