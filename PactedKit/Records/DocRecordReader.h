#pragma once

// Keyed reading of small JSON records: a missing key or null is no value; a
// required key must be present with the right JSON kind; any failure fails
// the whole record.

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <nlohmann/json.hpp>
#include <tl/expected.hpp>

#include <cmath>
#include <optional>

namespace pacted::docrecord {

using json = nlohmann::json;

struct RecordError
{
    QString message;
};

// Keyed reading of one record: a missing key or null is no value; a required
// key must be present with the right JSON kind.
class Reader
{
public:
    explicit Reader(const json &object) : m_object(object)
    {
        if (!object.is_object())
            throw RecordError{QStringLiteral("expected an object")};
    }

    const json *find(const char *key) const
    {
        auto it = m_object.find(key);
        return it == m_object.end() || it->is_null() ? nullptr : &*it;
    }
    const json &required(const char *key) const
    {
        const json *value = find(key);
        if (!value)
            throw RecordError{QStringLiteral("missing key \"%1\"").arg(QLatin1String(key))};
        return *value;
    }
    static QString asString(const json &value, const char *key)
    {
        if (!value.is_string())
            throw RecordError{QStringLiteral("\"%1\" must be a string").arg(QLatin1String(key))};
        return QString::fromStdString(value.get<std::string>());
    }
    QString string(const char *key) const { return asString(required(key), key); }
    std::optional<QString> optionalString(const char *key) const
    {
        const json *value = find(key);
        return value ? std::optional<QString>(asString(*value, key)) : std::nullopt;
    }
    std::optional<bool> optionalBool(const char *key) const
    {
        const json *value = find(key);
        if (!value)
            return std::nullopt;
        if (!value->is_boolean())
            throw RecordError{QStringLiteral("\"%1\" must be a boolean").arg(QLatin1String(key))};
        return value->get<bool>();
    }
    std::optional<double> optionalDouble(const char *key) const
    {
        const json *value = find(key);
        if (!value)
            return std::nullopt;
        if (!value->is_number())
            throw RecordError{QStringLiteral("\"%1\" must be a number").arg(QLatin1String(key))};
        return value->get<double>();
    }
    std::optional<qint64> optionalInteger(const char *key) const
    {
        const json *value = find(key);
        if (!value)
            return std::nullopt;
        if (value->is_number_integer())
            return value->get<qint64>();
        if (value->is_number_float()) {
            const double d = value->get<double>();
            if (std::floor(d) == d && std::abs(d) < 9.2e18)
                return qint64(d);
        }
        throw RecordError{QStringLiteral("\"%1\" must be an integer").arg(QLatin1String(key))};
    }
    QStringList strings(const char *key) const
    {
        const json &value = required(key);
        if (!value.is_array())
            throw RecordError{QStringLiteral("\"%1\" must be an array").arg(QLatin1String(key))};
        QStringList out;
        for (const json &element : value)
            out.append(asString(element, key));
        return out;
    }
    template <class T>
    std::optional<T> optionalRecord(const char *key) const
    {
        const json *value = find(key);
        if (!value)
            return std::nullopt;
        auto record = T::fromJson(*value);
        if (!record)
            throw RecordError{record.error()};
        return *record;
    }

private:
    const json &m_object;
};

template <class T, class F>
inline tl::expected<T, QString> readRecord(const json &object, F read)
{
    try {
        return read(Reader(object));
    } catch (const RecordError &error) {
        return tl::make_unexpected(error.message);
    }
}

} // namespace pacted::docrecord
