#include "PactedKit/ServiceAPI/CaptureAgentStream.h"

#include "PactedKit/Support/Json.h"
#include "PactedKit/Support/JsonText.h"

namespace pacted {

using nlohmann::json;
using E = CaptureAgentStreamError;

CaptureAgentRequestBody CaptureAgentRequestBody::make(QString text, QString today, QString timezone,
                                                      const QUuid &captureID, const QUuid &requestToken)
{
    CaptureAgentRequestBody b;
    b.text = std::move(text);
    b.today = std::move(today);
    b.timezone = std::move(timezone);
    b.captureID = captureID.toString(QUuid::WithoutBraces).toLower();
    b.requestToken = requestToken.toString(QUuid::WithoutBraces).toLower();
    return b;
}

json CaptureAgentRequestBody::toJson() const
{
    return json{{"text", wire::toUtf8(text)},
                {"today", wire::toUtf8(today)},
                {"timezone", wire::toUtf8(timezone)},
                {"capture_id", wire::toUtf8(captureID)},
                {"request_token", wire::toUtf8(requestToken)},
                {"protocol_epoch", protocolEpoch},
                {"request_hash_epoch", requestHashEpoch},
                {"coverage_epoch", coverageEpoch}};
}


CaptureAgentSSEValidator::CaptureAgentSSEValidator(QString expectedCaptureID)
    : m_expectedCaptureID(std::move(expectedCaptureID))
{
}

const QSet<QString> &CaptureAgentSSEValidator::createToolNames()
{
    static const QSet<QString> names{QStringLiteral("createTask"), QStringLiteral("createEvent"),
                                     QStringLiteral("createNote")};
    return names;
}

const QSet<QString> &CaptureAgentSSEValidator::failureEventTypes()
{
    static const QSet<QString> types{QStringLiteral("error"), QStringLiteral("tool-input-error"),
                                     QStringLiteral("tool-output-error"), QStringLiteral("tool-output-denied"),
                                     QStringLiteral("tool-approval-request"), QStringLiteral("abort")};
    return types;
}

namespace {

tl::unexpected<E> broken(E e = E::malformedEvent) { return tl::unexpected(e); }

std::optional<qint64> integerMember(const json &o, const char *key)
{
    auto it = o.find(key);
    if (it == o.end() || !it->is_number_integer())
        return std::nullopt;
    return it->get<qint64>();
}

std::optional<QString> textMember(const json &o, const char *key)
{
    auto it = o.find(key);
    if (it == o.end() || !it->is_string())
        return std::nullopt;
    return wire::fromUtf8(it->get<std::string>());
}

QString trimSpacesAndTabs(QStringView text)
{
    qsizetype from = 0, to = text.size();
    while (from < to && (text[from] == u' ' || text[from] == u'\t'))
        ++from;
    while (to > from && (text[to - 1] == u' ' || text[to - 1] == u'\t'))
        --to;
    return text.sliced(from, to - from).toString();
}

} // namespace

CaptureAgentSSEValidator::Step CaptureAgentSSEValidator::consume(const QString &rawLine)
{
    const QString line = rawLine.trimmed();
    if (line.isEmpty() || line.startsWith(QLatin1Char(':')))
        return {};
    if (m_sawDone || !line.startsWith(QLatin1String("data:")))
        return broken();
    const QString payload = trimSpacesAndTabs(QStringView(line).mid(5));
    if (payload == QLatin1String("[DONE]")) {
        if (!m_sawFinish)
            return broken(E::missingFinish);
        m_sawDone = true;
        return {};
    }
    const std::string bytes = wire::toUtf8(payload);
    const json event = wire::parseBounded(bytes);
    if (event.is_discarded() || !event.is_object())
        return broken();
    const auto type = textMember(event, "type");
    if (!type)
        return broken();
    if (!m_sawStart && *type != QLatin1String("start"))
        return broken();
    if (m_sawFinish)
        return broken();
    if (m_sawSourceCoverage && *type != QLatin1String("finish"))
        return broken();
    if (failureEventTypes().contains(*type))
        return broken(E::protocolFailure);
    return consumeEvent(*type, event);
}

CaptureAgentSSEValidator::Step CaptureAgentSSEValidator::consumeEvent(const QString &type, const json &event)
{
    if (type == QLatin1String("start")) {
        if (m_sawStart)
            return broken();
        if (textMember(event, "messageId") != m_expectedCaptureID || integerMember(event, "protocolEpoch") != 3
            || integerMember(event, "requestHashEpoch") != 2 || integerMember(event, "coverageEpoch") != 3)
            return broken();
        m_sawStart = true;
        return {};
    }
    if (type == QLatin1String("data-capture-progress")) {
        auto data = event.find("data");
        if (data == event.end() || !data->is_object())
            return broken();
        const auto phase = textMember(*data, "phase");
        if (!phase)
            return broken();
        if (*phase == QLatin1String("planning")) {
            auto total = data->find("total");
            if (integerMember(*data, "completed") != 0 || total == data->end() || !total->is_null())
                return broken();
            m_latestProgress = CaptureAgentProgress::planning();
            return {};
        }
        const auto completed = integerMember(*data, "completed");
        const auto total = integerMember(*data, "total");
        if (!completed || !total || *total < 1)
            return broken();
        if (*phase == QLatin1String("materializing")) {
            if (*completed < 0 || *completed > *total)
                return broken();
            m_latestProgress = CaptureAgentProgress::materializing(int(*completed), int(*total));
            return {};
        }
        if (*phase == QLatin1String("completed")) {
            if (*completed != *total)
                return broken();
            m_latestProgress = CaptureAgentProgress::completedAll(int(*total));
            return {};
        }
        return broken();
    }
    if (type == QLatin1String("tool-input-start") || type == QLatin1String("tool-input-available")) {
        const auto callID = textMember(event, "toolCallId");
        const auto toolName = textMember(event, "toolName");
        if (!callID || !toolName)
            return broken();
        auto known = m_toolNamesByCallID.constFind(*callID);
        if (known != m_toolNamesByCallID.constEnd() && *known != *toolName)
            return broken();
        m_toolNamesByCallID.insert(*callID, *toolName);
        return {};
    }
    if (type == QLatin1String("tool-output-available")) {
        const auto callID = textMember(event, "toolCallId");
        if (!callID || !m_toolNamesByCallID.contains(*callID))
            return broken();
        auto output = event.find("output");
        if (output == event.end() || !output->is_object())
            return broken();
        auto ok = output->find("ok");
        const bool okIsBool = ok != output->end() && ok->is_boolean();
        if (okIsBool && !ok->get<bool>())
            return broken(E::toolReportedFailure);
        if (!createToolNames().contains(m_toolNamesByCallID.value(*callID)))
            return {};
        if (!okIsBool)
            return broken();
        if (m_successfulCreateCallIDs.contains(*callID))
            return broken();
        m_successfulCreateCallIDs.insert(*callID);
        m_sawSuccessfulCreate = true;
        m_successfulCreateCount = int(m_successfulCreateCallIDs.size());
        return {};
    }
    if (type == QLatin1String("data-capture-source-coverage")) {
        if (m_sawSourceCoverage)
            return broken();
        auto data = event.find("data");
        if (data == event.end() || !data->is_object())
            return broken();
        const auto mode = textMember(*data, "mode");
        const auto segments = integerMember(*data, "sourceSegments");
        const auto artifacts = integerMember(*data, "artifacts");
        if (textMember(*data, "version") != QLatin1String("pacted.capture-source-coverage/3") || !mode || !segments
            || *segments < 1 || !artifacts || *artifacts < 1)
            return broken();
        if (*artifacts != m_successfulCreateCount || !m_latestProgress
            || m_latestProgress->phase != CaptureAgentProgress::Phase::completed || m_latestProgress->total != *artifacts)
            return broken();
        if (*mode != QLatin1String("lossless_note") || *segments != 1 || *artifacts != 1
            || m_successfulCreateCallIDs.size() != 1
            || m_toolNamesByCallID.value(*m_successfulCreateCallIDs.constBegin()) != QLatin1String("createNote"))
            return broken();
        m_sawSourceCoverage = true;
        return {};
    }
    if (type == QLatin1String("finish")) {
        if (textMember(event, "finishReason") != QLatin1String("stop"))
            return broken(E::unsuccessfulFinish);
        m_sawFinish = true;
        return {};
    }
    return {}; // a type the contract does not name
}

CaptureAgentSSEValidator::Step CaptureAgentSSEValidator::validateCompletion() const
{
    if (!m_sawStart)
        return broken(E::missingStart);
    if (!m_sawFinish)
        return broken(E::missingFinish);
    if (!m_sawDone)
        return broken(E::missingDone);
    if (!m_sawSuccessfulCreate)
        return broken(E::missingSuccessfulCreate);
    if (!m_sawSourceCoverage)
        return broken(E::missingSourceCoverage);
    return {};
}

} // namespace pacted
