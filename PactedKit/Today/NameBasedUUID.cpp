#include "PactedKit/Today/NameBasedUUID.h"

#include <QtCore/QCryptographicHash>

namespace pacted::TodayNoteEmbed {

QString kindRawValue(Kind kind)
{
    switch (kind) {
    case Kind::top3:
        return QStringLiteral("today_top3");
    case Kind::quickWins:
        return QStringLiteral("today_quick_wins");
    case Kind::habits:
        return QStringLiteral("today_habits");
    }
    return {};
}

std::optional<Kind> kindFromRawValue(const QString &raw)
{
    for (Kind kind : {Kind::top3, Kind::quickWins, Kind::habits}) {
        if (kindRawValue(kind) == raw)
            return kind;
    }
    return std::nullopt;
}

QUuid uuidV5(const QString &name, const QUuid &nameSpace)
{
    QCryptographicHash sha1(QCryptographicHash::Sha1);
    sha1.addData(nameSpace.toRfc4122());
    sha1.addData(name.toUtf8());
    QByteArray bytes = sha1.result().left(16);
    bytes[6] = char((uchar(bytes[6]) & 0x0F) | 0x50);
    bytes[8] = char((uchar(bytes[8]) & 0x3F) | 0x80);
    return QUuid::fromRfc4122(bytes);
}

const QUuid &todaySectionNamespace()
{
    static const QUuid nameSpace = [] {
        const QUuid parsed = QUuid::fromString(QStringLiteral("ade0a7a7-8070-4dc7-aca5-db80df7480d6"));
        Q_ASSERT(!parsed.isNull());
        return parsed;
    }();
    return nameSpace;
}

bool isValidDayKey(const QString &key)
{
    const QByteArray bytes = key.toUtf8();
    if (bytes.size() != 10 || bytes[4] != '-' || bytes[7] != '-')
        return false;
    int value[3] = {0, 0, 0};
    const int starts[3] = {0, 5, 8};
    const int lengths[3] = {4, 2, 2};
    for (int part = 0; part < 3; ++part) {
        for (int i = 0; i < lengths[part]; ++i) {
            const char c = bytes[starts[part] + i];
            if (c < '0' || c > '9')
                return false;
            value[part] = value[part] * 10 + (c - '0');
        }
    }
    const int year = value[0];
    const int month = value[1];
    const int day = value[2];
    if (month < 1 || month > 12 || day < 1)
        return false;
    static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    const int length = month == 2 && leap ? 29 : days[month - 1];
    return day <= length;
}

std::optional<QString> todaySectionBlockID(const QUuid &owner, const QString &day, Kind kind)
{
    if (!isValidDayKey(day))
        return std::nullopt;
    const QString name = owner.toString(QUuid::WithoutBraces).toLower() + QLatin1Char('/') + day
        + QLatin1Char('/') + kindRawValue(kind);
    return QStringLiteral("blk_")
        + stableUUID(name, todaySectionNamespace()).toString(QUuid::WithoutBraces).toLower();
}

} // namespace pacted::TodayNoteEmbed
