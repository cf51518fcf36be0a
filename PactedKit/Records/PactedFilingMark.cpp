#include "PactedKit/Records/PactedFilingMark.h"

#include <cmath>

namespace pacted {

std::optional<qint64> wholeNumber(const JSONValue &value)
{
    const std::optional<double> number = value.asNumber();
    if (!number || !std::isfinite(*number) || std::floor(*number) != *number)
        return std::nullopt;
    // 2^63 itself is outside the range; every double below it converts exactly.
    if (*number < -9223372036854775808.0 || *number >= 9223372036854775808.0)
        return std::nullopt;
    return static_cast<qint64>(*number);
}

std::optional<PactedFilingMark> PactedFilingMark::fromJSON(const JSONValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const std::optional<qint64> version = wholeNumber(value[QStringLiteral("v")]);
    const std::optional<QString> role = value[QStringLiteral("role")].asString();
    const std::optional<QString> owner = value[QStringLiteral("owner")].asString();
    if (!version || *version != 1 || !role || !owner)
        return std::nullopt;
    PactedFilingMark mark;
    mark.v = 1;
    mark.role = *role;
    mark.owner = *owner;
    mark.filedOn = value[QStringLiteral("filed_on")].asString();
    mark.operationKey = value[QStringLiteral("operation_key")].asString();
    mark.filedCount = wholeNumber(value[QStringLiteral("filed_count")]);
    mark.foldCount = wholeNumber(value[QStringLiteral("fold_count")]);
    return mark;
}

JSONValue PactedFilingMark::attributeValue() const
{
    JSONObject out;
    out.insert_or_assign(QStringLiteral("v"), JSONValue(double(v)));
    out.insert_or_assign(QStringLiteral("role"), JSONValue(role));
    out.insert_or_assign(QStringLiteral("owner"), JSONValue(owner));
    if (filedOn)
        out.insert_or_assign(QStringLiteral("filed_on"), JSONValue(*filedOn));
    if (operationKey)
        out.insert_or_assign(QStringLiteral("operation_key"), JSONValue(*operationKey));
    if (filedCount)
        out.insert_or_assign(QStringLiteral("filed_count"), JSONValue(double(*filedCount)));
    if (foldCount)
        out.insert_or_assign(QStringLiteral("fold_count"), JSONValue(double(*foldCount)));
    return JSONValue(std::move(out));
}

std::optional<PactedFilingMark> PactedFilingMark::fromCoded(const nlohmann::json &json)
{
    if (!json.is_object())
        return std::nullopt;
    auto str = [&](const char *key) -> std::optional<QString> {
        auto it = json.find(key);
        if (it == json.end() || !it->is_string())
            return std::nullopt;
        return QString::fromStdString(it->get<std::string>());
    };
    auto integer = [&](const char *key) -> std::optional<qint64> {
        auto it = json.find(key);
        if (it == json.end() || !it->is_number_integer())
            return std::nullopt;
        return it->get<qint64>();
    };
    auto present = [&](const char *key) {
        auto it = json.find(key);
        return it != json.end() && !it->is_null();
    };
    PactedFilingMark mark;
    const auto version = integer("v");
    const auto role = str("role");
    const auto owner = str("owner");
    if (!version || !role || !owner)
        return std::nullopt;
    mark.v = *version;
    mark.role = *role;
    mark.owner = *owner;
    // Optional members: missing or null is absent; another kind fails the mark.
    mark.filedOn = str("filed_on");
    mark.operationKey = str("operation_key");
    mark.filedCount = integer("filed_count");
    mark.foldCount = integer("fold_count");
    if ((present("filed_on") && !mark.filedOn) || (present("operation_key") && !mark.operationKey)
        || (present("filed_count") && !mark.filedCount) || (present("fold_count") && !mark.foldCount))
        return std::nullopt;
    return mark;
}

nlohmann::json PactedFilingMark::toCoded() const
{
    nlohmann::json out = nlohmann::json::object();
    out["v"] = v;
    out["role"] = role.toStdString();
    out["owner"] = owner.toStdString();
    if (filedOn)
        out["filed_on"] = filedOn->toStdString();
    if (operationKey)
        out["operation_key"] = operationKey->toStdString();
    if (filedCount)
        out["filed_count"] = *filedCount;
    if (foldCount)
        out["fold_count"] = *foldCount;
    return out;
}

} // namespace pacted
