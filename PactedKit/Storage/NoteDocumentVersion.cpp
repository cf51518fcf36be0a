#include "PactedKit/Storage/NoteDocumentVersion.h"

#include <QtCore/QByteArray>

namespace pacted {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

std::optional<int> twoDigits(const QByteArray &b, qsizetype at)
{
    if (at + 1 >= b.size() || !isDigit(b[at]) || !isDigit(b[at + 1]))
        return std::nullopt;
    return (b[at] - '0') * 10 + (b[at + 1] - '0');
}

// Days since 1970-01-01 in the proleptic Gregorian calendar.
std::int64_t daysFromCivil(std::int64_t y, std::int64_t m, std::int64_t d)
{
    y -= m <= 2 ? 1 : 0;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const std::int64_t yoe = y - era * 400;
    const std::int64_t doy = (153 * ((m + 9) % 12) + 2) / 5 + d - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

} // namespace

// Grammar: YYYY-MM-DD, then "T", "t" or a space, then hh:mm:ss; an optional fraction
// ("." and at least one digit; six digits kept, shorter runs scaled up, longer ones truncated);
// then nothing (UTC), "Z"/"z" as the last byte, or "+"/"-" hh with an optional ":" and optional mm.
std::optional<std::int64_t> NoteTimestamp::micros(QStringView text)
{
    const QByteArray b = text.toUtf8();
    if (b.size() < 19)
        return std::nullopt;
    if (!isDigit(b[0]) || !isDigit(b[1]) || !isDigit(b[2]) || !isDigit(b[3]))
        return std::nullopt;
    const int year = (b[0] - '0') * 1000 + (b[1] - '0') * 100 + (b[2] - '0') * 10 + (b[3] - '0');
    if (b[4] != '-' || b[7] != '-' || b[13] != ':' || b[16] != ':')
        return std::nullopt;
    if (b[10] != 'T' && b[10] != 't' && b[10] != ' ')
        return std::nullopt;
    const auto month = twoDigits(b, 5), day = twoDigits(b, 8);
    const auto hour = twoDigits(b, 11), minute = twoDigits(b, 14), second = twoDigits(b, 17);
    if (!month || !day || !hour || !minute || !second)
        return std::nullopt;
    if (*month < 1 || *month > 12 || *day < 1 || *day > 31)
        return std::nullopt;

    qsizetype p = 19;
    std::int64_t fraction = 0;
    if (p < b.size() && b[p] == '.') {
        if (b.size() < 21 || !isDigit(b[20]))
            return std::nullopt;
        p = 20;
        int digits = 0;
        while (p < b.size() && isDigit(b[p])) {
            if (digits < 6) {
                fraction = fraction * 10 + (b[p] - '0');
                ++digits;
            }
            ++p;
        }
        for (int i = digits; i < 6; ++i)
            fraction *= 10;
    }

    std::int64_t offsetSeconds = 0;
    if (p < b.size()) {
        const char z = b[p];
        if (z == 'Z' || z == 'z') {
            if (p + 1 != b.size())
                return std::nullopt;
        } else if (z == '+' || z == '-') {
            const auto hours = twoDigits(b, p + 1);
            if (!hours)
                return std::nullopt;
            qsizetype q = p + 3;
            if (q < b.size() && b[q] == ':')
                ++q;
            int minutes = 0;
            if (q < b.size()) {
                const auto mm = twoDigits(b, q);
                if (!mm)
                    return std::nullopt;
                minutes = *mm;
                q += 2;
            }
            if (q != b.size())
                return std::nullopt;
            offsetSeconds = (z == '-' ? -1 : 1) * (std::int64_t(*hours) * 3600 + std::int64_t(minutes) * 60);
        } else {
            return std::nullopt;
        }
    }

    const std::int64_t days = daysFromCivil(year, *month, *day);
    const std::int64_t seconds = days * 86400 + std::int64_t(*hour) * 3600 + std::int64_t(*minute) * 60
        + std::int64_t(*second) - offsetSeconds;
    return seconds * 1000000 + fraction;
}

std::optional<std::int64_t> NoteTimestamp::micros(const std::optional<QString> &text)
{
    if (!text)
        return std::nullopt;
    return micros(QStringView(*text));
}

std::optional<NoteDocumentVersion> NoteDocumentVersion::fromUpdatedAt(const std::optional<QString> &updatedAt,
                                                                      std::optional<std::int64_t> contentRevision)
{
    const auto m = NoteTimestamp::micros(updatedAt);
    if (!m)
        return std::nullopt;
    return NoteDocumentVersion{*m, contentRevision};
}

bool NoteDocumentVersion::isNewer(const NoteDocumentVersion &other) const
{
    if (updatedAtMicros != other.updatedAtMicros)
        return updatedAtMicros > other.updatedAtMicros;
    return contentRevision && other.contentRevision && *contentRevision > *other.contentRevision;
}

nlohmann::json NoteDocumentVersion::toJson() const
{
    nlohmann::json j = nlohmann::json::object();
    j["updatedAtMicros"] = updatedAtMicros;
    if (contentRevision)
        j["contentRevision"] = *contentRevision;
    return j;
}

namespace {
std::optional<std::int64_t> jsonInt64(const nlohmann::json &v)
{
    if (v.is_number_integer())
        return v.get<std::int64_t>();
    if (v.is_number_unsigned()) {
        const auto u = v.get<std::uint64_t>();
        if (u > std::uint64_t(std::numeric_limits<std::int64_t>::max()))
            return std::nullopt;
        return std::int64_t(u);
    }
    return std::nullopt;
}
} // namespace

std::optional<NoteDocumentVersion> NoteDocumentVersion::fromJson(const nlohmann::json &json)
{
    if (!json.is_object())
        return std::nullopt;
    const auto micros = json.find("updatedAtMicros");
    if (micros == json.end())
        return std::nullopt;
    const auto m = jsonInt64(*micros);
    if (!m)
        return std::nullopt;
    NoteDocumentVersion v{*m, std::nullopt};
    const auto rev = json.find("contentRevision");
    if (rev != json.end() && !rev->is_null()) {
        const auto r = jsonInt64(*rev);
        if (!r)
            return std::nullopt;
        v.contentRevision = *r;
    }
    return v;
}

std::optional<NoteDocumentPriority> noteDocumentPriorityFromRaw(int raw)
{
    if (raw < 0 || raw > 2)
        return std::nullopt;
    return NoteDocumentPriority(raw);
}

} // namespace pacted
