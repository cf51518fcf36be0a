#include "PactedKit/Today/TodayWireRules.h"

#include "PactedKit/Support/Json.h"
#include "PactedKit/Support/JsonText.h"

#include <QtCore/QRegularExpression>
#include <QtCore/QTimeZone>

#include <nlohmann/json.hpp>

namespace pacted {

TodayCodingError::TodayCodingError(QString message)
    : m_message(std::move(message))
    , m_utf8(m_message.toUtf8())
{
}

namespace {

bool isLeapYear(qint64 year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

qint64 daysInMonth(qint64 year, qint64 month)
{
    static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month == 2 && isLeapYear(year))
        return 29;
    return days[month - 1];
}

// Decimal value of a run of ASCII digits; none when any character is not one.
std::optional<qint64> asciiDecimal(QStringView text)
{
    if (text.isEmpty() || text.size() > 18)
        return std::nullopt;
    qint64 value = 0;
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
        value = value * 10 + (c.unicode() - '0');
    }
    return value;
}

// Whole-text patterns; \d takes any Unicode digit, as the ASCII check that
// follows is what refuses digits of other scripts.
const QRegularExpression &instantPattern()
{
    static const QRegularExpression pattern(
        QStringLiteral("\\A(\\d{4})-(\\d{2})-(\\d{2})T(\\d{2}):(\\d{2}):(\\d{2})(?:\\.\\d+)?"
                       "(Z|[+-]\\d{2}:?\\d{2})\\z"),
        QRegularExpression::UseUnicodePropertiesOption);
    return pattern;
}

const QRegularExpression &offsetPattern()
{
    static const QRegularExpression pattern(QStringLiteral("\\A[+-](\\d{2}):?(\\d{2})\\z"),
                                            QRegularExpression::UseUnicodePropertiesOption);
    return pattern;
}

const QStringList &embedKinds()
{
    static const QStringList kinds{QStringLiteral("today_top3"), QStringLiteral("today_quick_wins"),
                                   QStringLiteral("today_habits")};
    return kinds;
}

} // namespace

namespace TodayModels {

bool isUTCInstant(const QString &text)
{
    const auto match = instantPattern().match(text);
    if (!match.hasMatch())
        return false;
    qint64 parts[6];
    for (int i = 0; i < 6; ++i) {
        const auto value = asciiDecimal(match.capturedView(i + 1));
        if (!value)
            return false;
        parts[i] = *value;
    }
    const auto [year, month, day, hour, minute, second] =
        std::tuple{parts[0], parts[1], parts[2], parts[3], parts[4], parts[5]};
    if (year < 1 || month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month)
        || hour > 23 || minute > 59 || second > 59)
        return false;
    const QString offset = match.captured(7);
    if (offset == QStringLiteral("Z"))
        return true;
    const auto offsetMatch = offsetPattern().match(offset);
    if (!offsetMatch.hasMatch())
        return false;
    const auto hours = asciiDecimal(offsetMatch.capturedView(1));
    const auto minutes = asciiDecimal(offsetMatch.capturedView(2));
    return hours && minutes && *hours <= 23 && *minutes < 60;
}

bool isIANATimeZone(const QString &text)
{
    if (text.isEmpty() || text.size() > 64)
        return false;
    return QTimeZone::isTimeZoneIdAvailable(text.toUtf8());
}

bool isPlanDate(const QString &text)
{
    const QStringList pieces = text.split(QLatin1Char('-'));
    if (pieces.size() != 3 || pieces[0].size() != 4 || pieces[1].size() != 2 || pieces[2].size() != 2)
        return false;
    const auto year = asciiDecimal(pieces[0]);
    const auto month = asciiDecimal(pieces[1]);
    const auto day = asciiDecimal(pieces[2]);
    if (!year || !month || !day)
        return false;
    return *year >= 1 && *month >= 1 && *month <= 12 && *day >= 1
        && *day <= daysInMonth(*year, *month);
}

bool isUUID(const QString &text)
{
    return wire::parseUuid(text).has_value();
}

int wordCount(const QString &text)
{
    int count = 0;
    bool inWord = false;
    for (const QChar c : text) {
        if (c.isSpace()) {
            inWord = false;
        } else if (!inWord) {
            inWord = true;
            ++count;
        }
    }
    return count;
}

DailyPlanSnapshotPointer readSnapshotPointerRow(const QByteArray &data)
{
    const auto row = wire::parseBounded(data);
    if (row.is_discarded())
        throw nlohmann::json::parse_error::create(101, 0, "the row is not JSON or is nested too deep", nullptr);
    if (!row.is_object())
        throw nlohmann::json::type_error::create(302, "type must be object, but is "
                                                 + std::string(row.type_name()), &row);
    std::optional<QString> snapshotId;
    if (auto found = row.find("top_three_snapshot_id"); found != row.end() && !found->is_null())
        snapshotId = wire::fromUtf8(found->get<std::string>());
    const QString generatedAt = wire::fromUtf8(row.at("generated_at").get<std::string>());
    TodayRules::requireUTCInstant(generatedAt, QStringLiteral("generated_at"));
    return TodayRules::requireSnapshotPointer(snapshotId, generatedAt);
}

} // namespace TodayModels

namespace TodayRules {

void fail(const QString &message)
{
    throw TodayCodingError(message);
}

const QString &requireNonEmpty(const QString &value, const QString &label)
{
    if (value.isEmpty())
        fail(label + QStringLiteral(" must not be empty"));
    return value;
}

const QString &requireUTF16Length(const QString &value, int min, int max, const QString &label)
{
    const qsizetype length = value.size();
    if (length < min || length > max)
        fail(label + QStringLiteral(" must be ") + QString::number(min) + QStringLiteral("-")
             + QString::number(max) + QStringLiteral(" UTF-16 units, got ") + QString::number(length));
    return value;
}

const QString &requireUUID(const QString &value, const QString &label)
{
    if (!TodayModels::isUUID(value))
        fail(label + QStringLiteral(" is not a UUID: ") + value);
    return value;
}

const QString &requireUTCInstant(const QString &value, const QString &label)
{
    if (!TodayModels::isUTCInstant(value))
        fail(label + QStringLiteral(" is not a UTC instant with an explicit offset: ") + value);
    return value;
}

const QString &requireIANATimeZone(const QString &value, const QString &label)
{
    if (!TodayModels::isIANATimeZone(value))
        fail(label + QStringLiteral(" is not a known IANA timezone: ") + value);
    return value;
}

const QString &requirePlanDate(const QString &value, const QString &label)
{
    if (!TodayModels::isPlanDate(value))
        fail(label + QStringLiteral(" is not a YYYY-MM-DD plan date: ") + value);
    return value;
}

qint64 requirePositive(qint64 value, const QString &label)
{
    if (value < 1)
        fail(label + QStringLiteral(" must be positive, got ") + QString::number(value));
    if (value > TodayModels::positiveLimit)
        fail(label + QStringLiteral(" must be at most ") + QString::number(TodayModels::positiveLimit)
             + QStringLiteral(", got ") + QString::number(value));
    return value;
}

qint64 requireNonNegative(qint64 value, const QString &label)
{
    if (value < 0)
        fail(label + QStringLiteral(" must be nonnegative, got ") + QString::number(value));
    if (value > TodayModels::nonNegativeLimit)
        fail(label + QStringLiteral(" must be at most ")
             + QString::number(TodayModels::nonNegativeLimit) + QStringLiteral(", got ")
             + QString::number(value));
    return value;
}

qint64 requireOrdinal(qint64 value, const QString &label)
{
    if (value < 1 || value > 3)
        fail(label + QStringLiteral(" must be 1, 2 or 3, got ") + QString::number(value));
    return value;
}

const QString &requireShortTitle(const QString &value, const QString &label)
{
    requireUTF16Length(value, 1, 80, label);
    const int words = TodayModels::wordCount(value);
    if (words > 8)
        fail(label + QStringLiteral(" must be at most 8 words, got ") + QString::number(words));
    return value;
}

void requireAtMostFiveEntries(qsizetype count, const QString &label)
{
    if (count > 5)
        fail(label + QStringLiteral(" must hold at most 5 entries, got ") + QString::number(count));
}

void requireAtMost(qsizetype count, qsizetype max, const QString &label)
{
    if (count > max)
        fail(label + QStringLiteral(" must hold at most ") + QString::number(max)
             + QStringLiteral(", got ") + QString::number(count));
}

const QStringList &requireEmbedKinds(const QStringList &kinds, const QString &label)
{
    QSet<QString> seen;
    for (const QString &kind : kinds) {
        if (!embedKinds().contains(kind))
            fail(label + QStringLiteral(" entry is not a Today embed kind: ") + kind);
        if (seen.contains(kind))
            fail(label + QStringLiteral(" must not contain duplicate kinds: ") + kind);
        seen.insert(kind);
    }
    return kinds;
}

DailyPlanSnapshotPointer requireSnapshotPointer(const std::optional<QString> &topThreeSnapshotId,
                                                const QString &generatedAt)
{
    if (topThreeSnapshotId)
        requireNonEmpty(*topThreeSnapshotId, QStringLiteral("topThreeSnapshotId"));
    requireUTCInstant(generatedAt, QStringLiteral("generatedAt"));
    return DailyPlanSnapshotPointer{topThreeSnapshotId, generatedAt};
}

} // namespace TodayRules

} // namespace pacted
