#include "PactedKit/Telemetry/EventProperties.h"

#include <QtCore/QRegularExpression>

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdlib>

namespace pacted {

namespace {

bool matchesJsonNumber(const QString &text)
{
    static const QRegularExpression grammar(
        QStringLiteral("\\A-?(?:0|[1-9][0-9]*)(?:\\.[0-9]+)?(?:[eE][+-]?[0-9]+)?\\z"));
    return grammar.match(text).hasMatch();
}

} // namespace

std::optional<QString> normalizedConfidence(const QString &text)
{
    if (!matchesJsonNumber(text))
        return std::nullopt;
    const QByteArray latin = text.toLatin1();
    const double value = std::strtod(latin.constData(), nullptr);
    if (!std::isfinite(value) || value < 0 || value > 1)
        return std::nullopt;
    if (value == 0)
        return QStringLiteral("0");
    if (value == 1)
        return QStringLiteral("1");
    const std::string written = nlohmann::json::array({value}).dump();
    return QString::fromStdString(written.substr(1, written.size() - 2));
}

EventProperties allowlistedWorkoutProps(const EventProperties &props, bool allowAction)
{
    EventProperties kept;
    if (allowAction) {
        const auto action = props.constFind(QStringLiteral("action"));
        if (action != props.constEnd()
            && (*action == QLatin1String("confirm") || *action == QLatin1String("reject")
                || *action == QLatin1String("relabel")))
            kept.insert(action.key(), *action);
    }
    const auto session = props.constFind(QStringLiteral("has_session"));
    if (session != props.constEnd() && (*session == QLatin1String("true") || *session == QLatin1String("false")))
        kept.insert(session.key(), *session);
    const auto confidence = props.constFind(QStringLiteral("confidence"));
    if (confidence != props.constEnd()) {
        if (auto normalized = normalizedConfidence(*confidence))
            kept.insert(confidence.key(), *normalized);
    }
    return kept;
}

EventProperties sanitizedProps(const QString &wireName, const EventProperties &props)
{
    if (wireName == QLatin1String("workout_auto_matched"))
        return allowlistedWorkoutProps(props, false);
    if (wireName == QLatin1String("workout_match_corrected"))
        return allowlistedWorkoutProps(props, true);
    return props;
}

} // namespace pacted
