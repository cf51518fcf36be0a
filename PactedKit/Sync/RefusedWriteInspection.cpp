#include "PactedKit/Sync/RefusedWriteInspection.h"

#include "PactedKit/Support/Json.h"
#include "PactedKit/Support/JsonText.h"

namespace pacted {

bool strictJsonEqual(const nlohmann::json &a, const nlohmann::json &b)
{
    const bool aInt = a.is_number_integer(), bInt = b.is_number_integer();
    if (aInt || bInt) {
        if (!(aInt && bInt))
            return false;
        if (a.is_number_unsigned() && b.is_number_unsigned())
            return a.get<std::uint64_t>() == b.get<std::uint64_t>();
        if (a.is_number_unsigned() != b.is_number_unsigned()) {
            const auto &u = a.is_number_unsigned() ? a : b;
            const auto &s = a.is_number_unsigned() ? b : a;
            return s.get<std::int64_t>() >= 0 && u.get<std::uint64_t>() == std::uint64_t(s.get<std::int64_t>());
        }
        return a.get<std::int64_t>() == b.get<std::int64_t>();
    }
    if (a.type() != b.type())
        return false;
    if (a.is_array()) {
        if (a.size() != b.size())
            return false;
        for (size_t i = 0; i < a.size(); ++i)
            if (!strictJsonEqual(a[i], b[i]))
                return false;
        return true;
    }
    if (a.is_object()) {
        if (a.size() != b.size())
            return false;
        for (auto it = a.begin(); it != a.end(); ++it) {
            const auto other = b.find(it.key());
            if (other == b.end() || !strictJsonEqual(it.value(), *other))
                return false;
        }
        return true;
    }
    return a == b;
}

tl::expected<std::optional<QString>, QString> decodeRefusalBodyCode(const QByteArray &body)
{
    const auto json = wire::parseBounded(body);
    if (json.is_discarded() || !json.is_object())
        return tl::unexpected(QStringLiteral("the refusal body is not a JSON object"));
    const auto it = json.find("code");
    if (it == json.end() || it->is_null())
        return std::optional<QString>{};
    if (!it->is_string())
        return tl::unexpected(QStringLiteral("the refusal code is not a string"));
    return std::optional<QString>(wire::fromUtf8(it->get_ref<const std::string &>()));
}

nlohmann::json changedFields(const nlohmann::json &payload, const QSet<QString> &ignoredColumns,
                             const QSet<QString> &uuidColumns, const nlohmann::json &storedRow)
{
    nlohmann::json changed = nlohmann::json::object();
    if (!payload.is_object())
        return changed;
    const auto uuidOf = [](const nlohmann::json &v) -> std::optional<QUuid> {
        if (!v.is_string())
            return std::nullopt;
        return wire::parseUuid(wire::fromUtf8(v.get_ref<const std::string &>()));
    };
    for (auto it = payload.begin(); it != payload.end(); ++it) {
        const QString column = wire::fromUtf8(it.key());
        if (ignoredColumns.contains(column))
            continue;
        const nlohmann::json *stored = nullptr;
        if (storedRow.is_object())
            if (const auto s = storedRow.find(it.key()); s != storedRow.end())
                stored = &*s;
        if (stored && uuidColumns.contains(column)) {
            const auto mine = uuidOf(it.value());
            const auto theirs = uuidOf(*stored);
            if (mine && theirs) {
                if (*mine != *theirs)
                    changed[it.key()] = it.value();
                continue;
            }
        }
        if (stored && strictJsonEqual(*stored, it.value()))
            continue;
        changed[it.key()] = it.value();
    }
    return changed;
}

} // namespace pacted
