#include "PactedKit/Today/TodaySessions.h"

#include "PactedKit/Support/Json.h"

namespace pacted {

using namespace todayjson;
using namespace TodayRules;

namespace {

template <class E, std::size_t N>
std::optional<E> lookup(const QString &raw, const std::pair<E, const char *> (&table)[N])
{
    for (const auto &[value, text] : table) {
        if (raw == QLatin1String(text))
            return value;
    }
    return std::nullopt;
}

template <class E, std::size_t N>
QString rawOf(E value, const std::pair<E, const char *> (&table)[N])
{
    for (const auto &[v, text] : table) {
        if (v == value)
            return QString::fromLatin1(text);
    }
    return {};
}

const std::pair<TodaySessionState, const char *> stateTable[] = {
    {TodaySessionState::suggested, "suggested"},   {TodaySessionState::adding, "adding"},
    {TodaySessionState::onCalendar, "on_calendar"}, {TodaySessionState::removing, "removing"},
    {TodaySessionState::unscheduled, "unscheduled"}, {TodaySessionState::done, "done"},
    {TodaySessionState::retired, "retired"},
};
const std::pair<TodaySessionProvider, const char *> providerTable[] = {
    {TodaySessionProvider::pacted, "pacted"},
    {TodaySessionProvider::google, "google"},
    {TodaySessionProvider::apple, "apple"},
};
const std::pair<TodaySessionCommandKind, const char *> kindTable[] = {
    {TodaySessionCommandKind::add, "add"},
    {TodaySessionCommandKind::move, "move"},
    {TodaySessionCommandKind::remove, "remove"},
    {TodaySessionCommandKind::undo, "undo"},
};

const QString unsupportedResult = QStringLiteral("unsupported JSON value for result");

} // namespace

QString rawValue(TodaySessionState state) { return rawOf(state, stateTable); }
QString rawValue(TodaySessionProvider provider) { return rawOf(provider, providerTable); }
QString rawValue(TodaySessionCommandKind kind) { return rawOf(kind, kindTable); }
std::optional<TodaySessionState> todaySessionState(const QString &raw) { return lookup(raw, stateTable); }
std::optional<TodaySessionProvider> todaySessionProvider(const QString &raw) { return lookup(raw, providerTable); }
std::optional<TodaySessionCommandKind> todaySessionCommandKind(const QString &raw) { return lookup(raw, kindTable); }

// --- TodayJSONValue ---------------------------------------------------------

bool TodayJSONValue::operator==(const TodayJSONValue &other) const
{
    if (value.index() != other.value.index())
        return false;
    if (const auto *d = std::get_if<double>(&value))
        return *d == std::get<double>(other.value); // NaN equals nothing, 0 equals -0
    if (const auto *s = std::get_if<QString>(&value))
        return s->normalized(QString::NormalizationForm_D)
            == std::get<QString>(other.value).normalized(QString::NormalizationForm_D);
    return value == other.value;
}

TodayJSONValue TodayJSONValue::decode(const nlohmann::json &json)
{
    TodayJSONValue out;
    switch (json.type()) {
    case nlohmann::json::value_t::null:
        out.value = Null{};
        break;
    case nlohmann::json::value_t::boolean:
        out.value = json.get<bool>();
        break;
    case nlohmann::json::value_t::number_integer:
    case nlohmann::json::value_t::number_unsigned:
    case nlohmann::json::value_t::number_float:
        out.value = json.get<double>();
        break;
    case nlohmann::json::value_t::string:
        out.value = wire::fromUtf8(json.get_ref<const std::string &>());
        break;
    case nlohmann::json::value_t::array: {
        Array items;
        for (const auto &item : json)
            items.push_back(decode(item));
        out.value = std::move(items);
        break;
    }
    case nlohmann::json::value_t::object: {
        Object members;
        for (const auto &[key, item] : json.items())
            members[wire::fromUtf8(key)] = decode(item);
        out.value = std::move(members);
        break;
    }
    default:
        fail(unsupportedResult);
    }
    return out;
}

nlohmann::json TodayJSONValue::encode() const
{
    return std::visit(
        [](const auto &v) -> nlohmann::json {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, bool>)
                return v;
            else if constexpr (std::is_same_v<T, double>)
                return wire::encodeDouble(v);
            else if constexpr (std::is_same_v<T, QString>)
                return wire::toUtf8(v);
            else if constexpr (std::is_same_v<T, Array>) {
                nlohmann::json out = nlohmann::json::array();
                for (const auto &item : v)
                    out.push_back(item.encode());
                return out;
            } else if constexpr (std::is_same_v<T, Object>) {
                nlohmann::json out = nlohmann::json::object();
                for (const auto &[key, item] : v)
                    out[wire::toUtf8(key)] = item.encode();
                return out;
            } else
                return nullptr;
        },
        value);
}

// --- TodaySessionRef --------------------------------------------------------

TodaySessionRef requireNonEmptyID(const QString &id)
{
    requireNonEmpty(id, QStringLiteral("id"));
    return TodaySessionRef{id};
}

TodaySessionRef TodaySessionRef::decode(const nlohmann::json &json)
{
    QStringList keys;
    for (const auto &[key, value] : object(json).items())
        keys << wire::fromUtf8(key);
    if (keys != QStringList{QStringLiteral("id")}) {
        keys.sort();
        QStringList quoted;
        for (const QString &key : keys)
            quoted << QLatin1Char('"') + key + QLatin1Char('"');
        fail(QStringLiteral("TodaySessionRef must carry exactly {id}, got [") + quoted.join(QStringLiteral(", "))
             + QLatin1Char(']'));
    }
    return requireNonEmptyID(string(json.at("id")));
}

nlohmann::json TodaySessionRef::encode() const
{
    return {{"id", text(id)}};
}

// --- TodayEventFingerprint --------------------------------------------------

TodayEventFingerprint TodayEventFingerprint::make(QString date, QString startUtc, QString endUtc,
                                                  std::optional<QString> updatedExternal)
{
    requirePlanDate(date, QStringLiteral("date"));
    requireUTCInstant(startUtc, QStringLiteral("startUtc"));
    requireUTCInstant(endUtc, QStringLiteral("endUtc"));
    if (updatedExternal)
        requireUTCInstant(*updatedExternal, QStringLiteral("updatedExternal"));
    return TodayEventFingerprint{std::move(date), std::move(startUtc), std::move(endUtc),
                                 std::move(updatedExternal)};
}

TodayEventFingerprint TodayEventFingerprint::decode(const nlohmann::json &json)
{
    TodayEventFingerprint out;
    out.date = requirePlanDate(requiredString(json, "date"), QStringLiteral("date"));
    out.startUtc = requireUTCInstant(requiredString(json, "startUtc"), QStringLiteral("startUtc"));
    out.endUtc = requireUTCInstant(requiredString(json, "endUtc"), QStringLiteral("endUtc"));
    out.updatedExternal = nullableString(json, "updatedExternal");
    if (out.updatedExternal)
        requireUTCInstant(*out.updatedExternal, QStringLiteral("updatedExternal"));
    return out;
}

nlohmann::json TodayEventFingerprint::encode() const
{
    nlohmann::json out = nlohmann::json::object();
    out["date"] = text(date);
    out["startUtc"] = text(startUtc);
    out["endUtc"] = text(endUtc);
    out["updatedExternal"] = nullable(updatedExternal);
    return out;
}

// --- PrioritySession --------------------------------------------------------

PrioritySession PrioritySession::make(QString id, QString leadTaskId,
                                      std::optional<QString> memberTaskId, QString name,
                                      qint64 minutes, TodaySessionState state, QString startUtc,
                                      QString endUtc, QString timezone, QString eventId,
                                      std::optional<TodaySessionProvider> provider,
                                      std::optional<TodayEventFingerprint> eventFingerprint,
                                      qint64 revision)
{
    requireNonEmpty(id, QStringLiteral("id"));
    requireNonEmpty(leadTaskId, QStringLiteral("leadTaskId"));
    if (memberTaskId)
        requireNonEmpty(*memberTaskId, QStringLiteral("memberTaskId"));
    requireUTF16Length(name, 1, 120, QStringLiteral("name"));
    requirePositive(minutes, QStringLiteral("minutes"));
    requireUTCInstant(startUtc, QStringLiteral("startUtc"));
    requireUTCInstant(endUtc, QStringLiteral("endUtc"));
    requireIANATimeZone(timezone, QStringLiteral("timezone"));
    requireUUID(eventId, QStringLiteral("eventId"));
    requireNonNegative(revision, QStringLiteral("revision"));
    return PrioritySession{std::move(id), std::move(leadTaskId), std::move(memberTaskId),
                           std::move(name), minutes, state, std::move(startUtc), std::move(endUtc),
                           std::move(timezone), std::move(eventId), provider,
                           std::move(eventFingerprint), revision};
}

PrioritySession PrioritySession::decode(const nlohmann::json &json)
{
    PrioritySession out;
    out.id = requireNonEmpty(requiredString(json, "id"), QStringLiteral("id"));
    out.leadTaskId = requireNonEmpty(requiredString(json, "leadTaskId"), QStringLiteral("leadTaskId"));
    out.memberTaskId = nullableString(json, "memberTaskId");
    if (out.memberTaskId)
        requireNonEmpty(*out.memberTaskId, QStringLiteral("memberTaskId"));
    out.name = requireUTF16Length(requiredString(json, "name"), 1, 120, QStringLiteral("name"));
    out.minutes = requirePositive(requiredInteger(json, "minutes"), QStringLiteral("minutes"));
    const QString state = requiredString(json, "state");
    const auto parsedState = todaySessionState(state);
    if (!parsedState)
        noSuchCase("state", state);
    out.state = *parsedState;
    out.startUtc = requireUTCInstant(requiredString(json, "startUtc"), QStringLiteral("startUtc"));
    out.endUtc = requireUTCInstant(requiredString(json, "endUtc"), QStringLiteral("endUtc"));
    out.timezone = requireIANATimeZone(requiredString(json, "timezone"), QStringLiteral("timezone"));
    out.eventId = requireUUID(requiredString(json, "eventId"), QStringLiteral("eventId"));
    if (const auto provider = nullableString(json, "provider")) {
        const auto parsed = todaySessionProvider(*provider);
        if (!parsed)
            noSuchCase("provider", *provider);
        out.provider = *parsed;
    }
    if (const auto &fingerprint = present(json, "eventFingerprint"); !fingerprint.is_null())
        out.eventFingerprint = TodayEventFingerprint::decode(fingerprint);
    out.revision = requireNonNegative(requiredInteger(json, "revision"), QStringLiteral("revision"));
    return out;
}

nlohmann::json PrioritySession::encode() const
{
    nlohmann::json out = nlohmann::json::object();
    out["id"] = text(id);
    out["leadTaskId"] = text(leadTaskId);
    out["memberTaskId"] = nullable(memberTaskId);
    out["name"] = text(name);
    out["minutes"] = minutes;
    out["state"] = text(rawValue(state));
    out["startUtc"] = text(startUtc);
    out["endUtc"] = text(endUtc);
    out["timezone"] = text(timezone);
    out["eventId"] = text(eventId);
    out["provider"] = provider ? text(rawValue(*provider)) : nlohmann::json(nullptr);
    out["eventFingerprint"] = eventFingerprint ? eventFingerprint->encode() : nlohmann::json(nullptr);
    out["revision"] = revision;
    return out;
}

// --- PrioritySessionCommand -------------------------------------------------

namespace {

void requireConsistentTimes(TodaySessionCommandKind kind, const std::optional<QString> &start,
                            const std::optional<QString> &end, const std::optional<QString> &zone)
{
    const bool carries = kind == TodaySessionCommandKind::add || kind == TodaySessionCommandKind::move;
    const bool all = start && end && zone;
    const bool none = !start && !end && !zone;
    if ((carries && !all) || (!carries && !none))
        fail(QStringLiteral("add and move require startUtc, endUtc and timezone together; remove and "
                            "undo carry none of them"));
}

} // namespace

PrioritySessionCommand PrioritySessionCommand::make(QString id, TodaySessionCommandKind kind,
                                                    TodaySessionRef sessionRef,
                                                    qint64 expectedSessionRevision,
                                                    std::optional<QString> startUtc,
                                                    std::optional<QString> endUtc,
                                                    std::optional<QString> timezone,
                                                    std::optional<TodayJSONValue> result)
{
    requireNonEmpty(id, QStringLiteral("id"));
    requireNonNegative(expectedSessionRevision, QStringLiteral("expectedSessionRevision"));
    if (startUtc)
        requireUTCInstant(*startUtc, QStringLiteral("startUtc"));
    if (endUtc)
        requireUTCInstant(*endUtc, QStringLiteral("endUtc"));
    if (timezone)
        requireIANATimeZone(*timezone, QStringLiteral("timezone"));
    requireConsistentTimes(kind, startUtc, endUtc, timezone);
    return PrioritySessionCommand{std::move(id), kind, std::move(sessionRef), expectedSessionRevision,
                                  std::move(startUtc), std::move(endUtc), std::move(timezone),
                                  std::move(result)};
}

PrioritySessionCommand PrioritySessionCommand::decode(const nlohmann::json &json)
{
    PrioritySessionCommand out;
    out.id = requireNonEmpty(requiredString(json, "id"), QStringLiteral("id"));
    const QString kind = requiredString(json, "kind");
    const auto parsedKind = todaySessionCommandKind(kind);
    if (!parsedKind)
        noSuchCase("kind", kind);
    out.kind = *parsedKind;
    out.sessionRef = TodaySessionRef::decode(present(json, "sessionRef"));
    out.expectedSessionRevision = requireNonNegative(requiredInteger(json, "expectedSessionRevision"),
                                                     QStringLiteral("expectedSessionRevision"));
    out.startUtc = nullableString(json, "startUtc");
    if (out.startUtc)
        requireUTCInstant(*out.startUtc, QStringLiteral("startUtc"));
    out.endUtc = nullableString(json, "endUtc");
    if (out.endUtc)
        requireUTCInstant(*out.endUtc, QStringLiteral("endUtc"));
    out.timezone = nullableString(json, "timezone");
    if (out.timezone)
        requireIANATimeZone(*out.timezone, QStringLiteral("timezone"));
    if (const auto it = json.find("result"); it != json.end())
        out.result = TodayJSONValue::decode(*it);
    requireConsistentTimes(out.kind, out.startUtc, out.endUtc, out.timezone);
    return out;
}

nlohmann::json PrioritySessionCommand::encode() const
{
    nlohmann::json out = nlohmann::json::object();
    out["id"] = text(id);
    out["kind"] = text(rawValue(kind));
    out["sessionRef"] = sessionRef.encode();
    out["expectedSessionRevision"] = expectedSessionRevision;
    out["startUtc"] = nullable(startUtc);
    out["endUtc"] = nullable(endUtc);
    out["timezone"] = nullable(timezone);
    if (result)
        out["result"] = result->encode();
    return out;
}

} // namespace pacted
