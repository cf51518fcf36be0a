#pragma once

#include "PactedKit/Support/Json.h"

#include <nlohmann/json.hpp>

#include <optional>

namespace pacted {

// A text member read if present: missing or null gives nothing; a present value
// of another type gives nothing and clears `ok`, so the caller fails the record.
inline std::optional<QString> optionalTextMember(const nlohmann::json &object, const char *key, bool &ok)
{
    auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return std::nullopt;
    if (!it->is_string()) {
        ok = false;
        return std::nullopt;
    }
    return wire::fromUtf8(it->get<std::string>());
}

} // namespace pacted

namespace pacted {

// Reads the members of one JSON object by the service records' rules: a
// required member must be present, not null and of its type; an optional one
// may be missing or null; the first failure is kept and later reads return
// defaults, so a decoder reads every member and checks `failure()` once.
class ObjectReader {
public:
    explicit ObjectReader(const nlohmann::json &object) : m_object(object)
    {
        if (!object.is_object())
            m_failure = DecodingError{QString(), QStringLiteral("expected an object")};
    }

    const std::optional<DecodingError> &failure() const { return m_failure; }

    QString text(const char *key) { return optionalText(key, true).value_or(QString()); }
    std::optional<QString> optionalText(const char *key, bool required = false)
    {
        const nlohmann::json *v = member(key, required);
        if (!v)
            return std::nullopt;
        if (!v->is_string())
            return fail(key, "typeMismatch"), std::nullopt;
        return wire::fromUtf8(v->get<std::string>());
    }
    bool boolean(const char *key) { return optionalBoolean(key, true).value_or(false); }
    std::optional<bool> optionalBoolean(const char *key, bool required = false)
    {
        const nlohmann::json *v = member(key, required);
        if (!v)
            return std::nullopt;
        if (!v->is_boolean())
            return fail(key, "typeMismatch"), std::nullopt;
        return v->get<bool>();
    }
    double number(const char *key) { return optionalNumber(key, true).value_or(0); }
    std::optional<double> optionalNumber(const char *key, bool required = false)
    {
        const nlohmann::json *v = member(key, required);
        if (!v)
            return std::nullopt;
        if (!v->is_number())
            return fail(key, "typeMismatch"), std::nullopt;
        return v->get<double>();
    }
    qint64 integer(const char *key) { return optionalInteger(key, true).value_or(0); }
    std::optional<qint64> optionalInteger(const char *key, bool required = false)
    {
        const nlohmann::json *v = member(key, required);
        if (!v)
            return std::nullopt;
        auto i = v->is_number_integer() ? std::optional<qint64>(v->get<qint64>()) : std::nullopt;
        if (!i)
            fail(key, "typeMismatch");
        return i;
    }
    QUuid uuid(const char *key) { return optionalUuid(key, true).value_or(QUuid()); }
    std::optional<QUuid> optionalUuid(const char *key, bool required = false)
    {
        auto t = optionalText(key, required);
        if (!t)
            return std::nullopt;
        auto id = wire::parseUuid(*t);
        if (!id)
            fail(key, "not a UUID");
        return id;
    }
    // A list whose every element decodes with `decode` (T::fromJson-like).
    template <typename T, typename Decode>
    std::optional<std::vector<T>> list(const char *key, Decode decode, bool required = true)
    {
        const nlohmann::json *v = member(key, required);
        if (!v)
            return std::nullopt;
        if (!v->is_array())
            return fail(key, "typeMismatch"), std::nullopt;
        std::vector<T> out;
        for (size_t i = 0; i < v->size(); ++i) {
            auto element = decode((*v)[i]);
            if (!element) {
                fail(key, "element failed to decode");
                return std::nullopt;
            }
            out.push_back(*element);
        }
        return out;
    }
    std::optional<QStringList> textList(const char *key, bool required = true)
    {
        auto l = list<QString>(key, [](const nlohmann::json &e) {
            return e.is_string() ? std::optional<QString>(wire::fromUtf8(e.get<std::string>())) : std::nullopt;
        }, required);
        if (!l)
            return std::nullopt;
        return QStringList(l->begin(), l->end());
    }

private:
    const nlohmann::json *member(const char *key, bool required)
    {
        if (m_failure)
            return nullptr;
        auto it = m_object.find(key);
        if (it == m_object.end() || it->is_null()) {
            if (required)
                fail(key, "keyNotFound");
            return nullptr;
        }
        return &*it;
    }
    void fail(const char *key, const char *what)
    {
        if (!m_failure)
            m_failure = DecodingError{QString::fromLatin1(key), QString::fromLatin1(what)};
    }

    const nlohmann::json &m_object;
    std::optional<DecodingError> m_failure;
};

} // namespace pacted
