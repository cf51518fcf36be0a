#include "PactedKit/Telemetry/EventUpload.h"
#include "PactedKit/Support/JsonText.h"

#include "PactedKit/Support/Json.h"

namespace pacted {

QString rawValue(EventItemStatus status)
{
    switch (status) {
    case EventItemStatus::inserted:
        return QStringLiteral("inserted");
    case EventItemStatus::deduplicated:
        return QStringLiteral("deduplicated");
    case EventItemStatus::rejected:
        return QStringLiteral("rejected");
    }
    return {};
}

std::optional<EventItemStatus> eventItemStatusFromRaw(const QString &raw)
{
    for (auto status : {EventItemStatus::inserted, EventItemStatus::deduplicated, EventItemStatus::rejected})
        if (rawValue(status) == raw)
            return status;
    return std::nullopt;
}

QByteArray eventBatchBody(const QList<SpooledEvent> &events)
{
    nlohmann::json items = nlohmann::json::array();
    for (const SpooledEvent &event : events) {
        nlohmann::json props = nlohmann::json::object();
        const EventProperties kept = sanitizedProps(event.name, event.props);
        for (auto it = kept.constBegin(); it != kept.constEnd(); ++it)
            props[wire::toUtf8(it.key())] = wire::toUtf8(it.value());
        nlohmann::json item = {{"id", wire::toUtf8(wire::uuidText(event.id))},
                               {"name", wire::toUtf8(event.name)},
                               {"props", std::move(props)},
                               {"ts", wire::toUtf8(event.ts.toUTC().toString(Qt::ISODate))}};
        if (event.source)
            item["source"] = wire::toUtf8(*event.source);
        items.push_back(std::move(item));
    }
    return wire::dump(nlohmann::json{{"events", std::move(items)}});
}

EventUploadOutcome eventBatchOutcome(int status, const QByteArray &body)
{
    if (status < 200 || status > 299)
        return EventUploadOutcome::networkFailure();
    const auto json = wire::parseBounded(body);
    if (json.is_discarded() || !json.is_object())
        return EventUploadOutcome::networkFailure();
    const auto ok = json.find("ok");
    if (ok == json.end() || !ok->is_boolean() || !ok->get<bool>())
        return EventUploadOutcome::networkFailure();
    const auto results = json.find("results");
    if (results == json.end() || results->is_null())
        return EventUploadOutcome::networkFailure();
    if (!results->is_array())
        return EventUploadOutcome::networkFailure();
    QHash<QUuid, EventItemStatus> verdicts;
    for (const auto &item : *results) {
        if (!item.is_object())
            return EventUploadOutcome::networkFailure();
        const auto id = item.find("id");
        const auto itemStatus = item.find("status");
        if (id == item.end() || !id->is_string() || itemStatus == item.end() || !itemStatus->is_string())
            return EventUploadOutcome::networkFailure();
        const auto verdict = eventItemStatusFromRaw(wire::fromUtf8(itemStatus->get<std::string>()));
        if (!verdict)
            return EventUploadOutcome::networkFailure();
        if (const auto uuid = wire::parseUuid(wire::fromUtf8(id->get<std::string>())))
            verdicts.insert(*uuid, *verdict);
    }
    if (results->empty())
        return EventUploadOutcome::networkFailure();
    return EventUploadOutcome{std::move(verdicts)};
}

} // namespace pacted
