#include "PactedKit/Today/TodayWords.h"

#include "PactedKit/Support/Json.h"

namespace pacted {

using namespace todayjson;
using namespace TodayRules;

namespace {

const std::pair<TodayPriorityReasonCode, const char *> codeTable[] = {
    {TodayPriorityReasonCode::userPriority, "user_priority"},
    {TodayPriorityReasonCode::duePressure, "due_pressure"},
    {TodayPriorityReasonCode::linkedGoal, "linked_goal"},
    {TodayPriorityReasonCode::currentSteer, "current_steer"},
    {TodayPriorityReasonCode::carryForward, "carry_forward"},
    {TodayPriorityReasonCode::createdAge, "created_age"},
    {TodayPriorityReasonCode::calendarFit, "calendar_fit"},
};

void requireReasonFields(const std::optional<QString> &due, const std::optional<QString> &goalId,
                         const std::optional<QString> &titleText, const std::optional<QString> &createdOn)
{
    if (due)
        requirePlanDate(*due, QStringLiteral("due"));
    if (goalId)
        requireNonEmpty(*goalId, QStringLiteral("goalId"));
    if (titleText)
        requireUTF16Length(*titleText, 1, 200, QStringLiteral("titleText"));
    if (createdOn)
        requirePlanDate(*createdOn, QStringLiteral("createdOn"));
}

// The value under a key, or none when the key is missing or null.
const nlohmann::json *valueAt(const nlohmann::json &object, const char *key)
{
    if (!object.is_object())
        return nullptr;
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return nullptr;
    return &*it;
}

template <class T>
std::optional<T> lenient(const nlohmann::json &value)
{
    try {
        return T::decode(value);
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

template <class T>
std::optional<std::vector<T>> lenientList(const nlohmann::json &object, const char *key)
{
    const nlohmann::json *value = valueAt(object, key);
    if (!value || !value->is_array())
        return std::nullopt;
    std::vector<T> out;
    for (const auto &item : *value) {
        if (auto read = lenient<T>(item))
            out.push_back(std::move(*read));
    }
    return out;
}

} // namespace

QString rawValue(TodayWordsSource source)
{
    return source == TodayWordsSource::model ? QStringLiteral("model") : QStringLiteral("template");
}

std::optional<TodayWordsSource> todayWordsSource(const QString &raw)
{
    if (raw == QStringLiteral("model"))
        return TodayWordsSource::model;
    if (raw == QStringLiteral("template"))
        return TodayWordsSource::templated;
    return std::nullopt;
}

TodayWordsSurface TodayWordsSurface::make(QString text, QStringList evidenceIds)
{
    requireUTF16Length(text, 0, 320, QStringLiteral("text"));
    return {std::move(text), std::move(evidenceIds)};
}

TodayWordsSurface TodayWordsSurface::decode(const nlohmann::json &json)
{
    TodayWordsSurface out;
    out.text = requireUTF16Length(requiredString(json, "text"), 0, 320, QStringLiteral("text"));
    out.evidenceIds = stringList(present(json, "evidenceIds"));
    return out;
}

nlohmann::json TodayWordsSurface::encode() const
{
    return {{"text", todayjson::text(this->text)}, {"evidenceIds", strings(evidenceIds)}};
}

TodayWords TodayWords::decode(const nlohmann::json &json)
{
    TodayWords out;
    out.today = TodayWordsSurface::decode(present(json, "today"));
    if (const auto &later = present(json, "later"); !later.is_null())
        out.later = TodayWordsSurface::decode(later);
    if (const auto source = absentString(json, "source")) {
        const auto parsed = todayWordsSource(*source);
        if (!parsed)
            noSuchCase("source", *source);
        out.source = *parsed;
    }
    return out;
}

nlohmann::json TodayWords::encode() const
{
    nlohmann::json out = nlohmann::json::object();
    out["today"] = today.encode();
    out["later"] = later ? later->encode() : nlohmann::json(nullptr);
    out["source"] = text(rawValue(source));
    return out;
}

QString rawValue(TodayPriorityReasonCode code)
{
    for (const auto &[value, raw] : codeTable) {
        if (value == code)
            return QString::fromLatin1(raw);
    }
    return {};
}

std::optional<TodayPriorityReasonCode> todayPriorityReasonCode(const QString &raw)
{
    for (const auto &[value, text] : codeTable) {
        if (raw == QLatin1String(text))
            return value;
    }
    return std::nullopt;
}

TodayPriorityReason TodayPriorityReason::make(TodayPriorityReasonCode code,
                                              std::optional<QString> priorityLevel,
                                              std::optional<QString> due, std::optional<QString> goalId,
                                              std::optional<QString> titleText,
                                              std::optional<QString> createdOn)
{
    requireReasonFields(due, goalId, titleText, createdOn);
    return {code, std::move(priorityLevel), std::move(due), std::move(goalId), std::move(titleText),
            std::move(createdOn)};
}

TodayPriorityReason TodayPriorityReason::decode(const nlohmann::json &json)
{
    const QString code = requiredString(json, "code");
    const auto parsed = todayPriorityReasonCode(code);
    if (!parsed)
        noSuchCase("code", code);
    TodayPriorityReason out;
    out.code = *parsed;
    out.priorityLevel = absentString(json, "priorityLevel");
    out.due = absentString(json, "due");
    if (out.due)
        requirePlanDate(*out.due, QStringLiteral("due"));
    out.goalId = absentString(json, "goalId");
    if (out.goalId)
        requireNonEmpty(*out.goalId, QStringLiteral("goalId"));
    out.titleText = absentString(json, "titleText");
    if (out.titleText)
        requireUTF16Length(*out.titleText, 1, 200, QStringLiteral("titleText"));
    out.createdOn = absentString(json, "createdOn");
    if (out.createdOn)
        requirePlanDate(*out.createdOn, QStringLiteral("createdOn"));
    return out;
}

nlohmann::json TodayPriorityReason::encode() const
{
    nlohmann::json out = nlohmann::json::object();
    out["code"] = text(rawValue(code));
    const std::pair<const char *, const std::optional<QString> *> fields[] = {
        {"priorityLevel", &priorityLevel}, {"due", &due}, {"goalId", &goalId},
        {"titleText", &titleText}, {"createdOn", &createdOn}};
    for (const auto &[key, value] : fields) {
        if (*value)
            out[key] = text(**value);
    }
    return out;
}

std::vector<TodayPriorityReason> TodayPriorityReason::decodeRationale(const nlohmann::json &list)
{
    if (!list.is_array())
        throw nlohmann::json::type_error::create(302, std::string("type must be array, but is ")
                                                          + list.type_name(),
                                                 &list);
    std::vector<TodayPriorityReason> out;
    for (const auto &entry : list) {
        // The wire form: a required code text and optional texts, no rules.
        const QString code = requiredString(entry, "code");
        TodayPriorityReason reason;
        reason.priorityLevel = absentString(entry, "priorityLevel");
        reason.due = absentString(entry, "due");
        reason.goalId = absentString(entry, "goalId");
        reason.titleText = absentString(entry, "titleText");
        reason.createdOn = absentString(entry, "createdOn");
        const auto parsed = todayPriorityReasonCode(code);
        if (!parsed)
            continue;
        reason.code = *parsed;
        try {
            requireReasonFields(reason.due, reason.goalId, reason.titleText, reason.createdOn);
        } catch (const TodayCodingError &) {
            continue;
        }
        out.push_back(std::move(reason));
    }
    return out;
}

// --- card wire types --------------------------------------------------------

TodayCardDescription TodayCardDescription::decode(const nlohmann::json &json)
{
    return {requiredString(json, "text"), stringList(present(json, "evidence"))};
}

nlohmann::json TodayCardDescription::encode() const
{
    return {{"text", todayjson::text(text)}, {"evidence", strings(evidence)}};
}

TodayCardReason TodayCardReason::decode(const nlohmann::json &json)
{
    TodayCardReason out;
    out.text = requiredString(json, "text");
    try {
        if (const nlohmann::json *evidence = valueAt(json, "evidence"))
            out.evidence = stringList(*evidence);
    } catch (const nlohmann::json::exception &) {
        out.evidence.clear();
    }
    return out;
}

nlohmann::json TodayCardReason::encode() const
{
    return {{"text", todayjson::text(text)}, {"evidence", strings(evidence)}};
}

TodayTimeSentence TodayTimeSentence::decode(const nlohmann::json &json)
{
    TodayTimeSentence out;
    out.text = requiredString(json, "text");
    const QString source = requiredString(json, "source");
    const auto parsed = todayWordsSource(source);
    if (!parsed)
        noSuchCase("source", source);
    out.source = *parsed;
    return out;
}

nlohmann::json TodayTimeSentence::encode() const
{
    return {{"text", todayjson::text(text)}, {"source", todayjson::text(rawValue(source))}};
}

TodaySuggestedStep TodaySuggestedStep::decode(const nlohmann::json &json)
{
    return {requiredString(json, "title"), requiredInteger(json, "minutes")};
}

nlohmann::json TodaySuggestedStep::encode() const
{
    return {{"title", todayjson::text(title)}, {"minutes", minutes}};
}

bool isCardTitle(const QString &text)
{
    using namespace TodayCardWireLimits;
    if (text.isEmpty() || text.size() > cardTitleMaxLength)
        return false;
    QStringList words;
    QString current;
    for (const QChar c : text) {
        if (c.isSpace()) {
            if (!current.isEmpty())
                words << current;
            current.clear();
        } else {
            current += c;
        }
    }
    if (!current.isEmpty())
        words << current;
    if (words.size() < cardTitleMinWords || words.size() > cardTitleMaxWords)
        return false;
    return std::all_of(words.begin(), words.end(), [](const QString &word) {
        return word.toUcs4().size() <= cardTitleMaxWordLength;
    });
}

namespace TodayCardWireDecoding {

std::optional<QString> cardTitle(const nlohmann::json &object, const char *key)
{
    const nlohmann::json *value = valueAt(object, key);
    if (!value || !value->is_string())
        return std::nullopt;
    const QString trimmed = wire::fromUtf8(value->get_ref<const std::string &>()).trimmed();
    if (!isCardTitle(trimmed))
        return std::nullopt;
    return trimmed;
}

std::optional<TodayCardDescription> description(const nlohmann::json &object, const char *key)
{
    const nlohmann::json *value = valueAt(object, key);
    if (!value)
        return std::nullopt;
    auto read = lenient<TodayCardDescription>(*value);
    if (!read || read->text.trimmed().isEmpty()
        || read->text.size() > TodayCardWireLimits::descriptionMaxLength)
        return std::nullopt;
    return read;
}

std::optional<std::vector<TodayCardReason>> reasons(const nlohmann::json &object, const char *key)
{
    auto read = lenientList<TodayCardReason>(object, key);
    if (!read)
        return std::nullopt;
    std::vector<TodayCardReason> out;
    for (auto &reason : *read) {
        if (reason.text.size() >= 1 && reason.text.size() <= TodayCardWireLimits::reasonMaxLength
            && out.size() < std::size_t(TodayCardWireLimits::reasonMaxCount))
            out.push_back(std::move(reason));
    }
    return out;
}

std::optional<TodayTimeSentence> timeSentence(const nlohmann::json &object, const char *key)
{
    const nlohmann::json *value = valueAt(object, key);
    if (!value)
        return std::nullopt;
    auto read = lenient<TodayTimeSentence>(*value);
    if (!read || read->text.isEmpty() || read->text.size() > TodayCardWireLimits::timeSentenceMaxLength)
        return std::nullopt;
    return read;
}

std::optional<std::vector<TodaySuggestedStep>> suggestedSteps(const nlohmann::json &object, const char *key)
{
    auto read = lenientList<TodaySuggestedStep>(object, key);
    if (!read)
        return std::nullopt;
    std::vector<TodaySuggestedStep> out;
    for (auto &step : *read) {
        if (step.title.size() >= 1 && step.title.size() <= TodayCardWireLimits::stepTitleMaxLength
            && step.minutes >= 1 && step.minutes <= TodayModels::positiveLimit)
            out.push_back(std::move(step));
    }
    if (out.size() < std::size_t(TodayCardWireLimits::stepMinCount))
        return std::nullopt;
    if (out.size() > std::size_t(TodayCardWireLimits::stepMaxCount))
        out.resize(TodayCardWireLimits::stepMaxCount);
    return out;
}

} // namespace TodayCardWireDecoding

} // namespace pacted
