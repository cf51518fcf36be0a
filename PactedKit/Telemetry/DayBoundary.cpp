#include "PactedKit/Telemetry/DayBoundary.h"

#include <QtCore/QRegularExpression>

#include <mutex>

namespace pacted {

namespace {

struct Boundary {
    std::mutex lock;
    QTimeZone zone = QTimeZone::systemTimeZone();
    int offset = 0;
};

Boundary &boundary()
{
    static Boundary *b = new Boundary;
    return *b;
}

} // namespace

namespace DayBoundary {

int offsetMinutes()
{
    std::lock_guard guard(boundary().lock);
    return boundary().offset;
}

QTimeZone timeZone()
{
    std::lock_guard guard(boundary().lock);
    return boundary().zone;
}

QDateTime startOfDay(const QDateTime &at)
{
    const QTimeZone zone = timeZone();
    return at.toTimeZone(zone).date().startOfDay(zone);
}

QString dayKey(const QDateTime &at) { return formatLocalDayKey(startOfDay(at)); }

std::optional<QDateTime> dateFromDayKey(const QString &key)
{
    static const QRegularExpression shape(QStringLiteral("\\A[0-9]{4}-[0-9]{2}-[0-9]{2}\\z"));
    if (!shape.match(key).hasMatch())
        return std::nullopt;
    const QDate date = QDate::fromString(key, Qt::ISODate);
    if (!date.isValid())
        return std::nullopt;
    return date.startOfDay(timeZone());
}

void configure(const std::optional<QString> &, const std::optional<QString> &)
{
    std::lock_guard guard(boundary().lock);
    boundary().offset = 0;
    boundary().zone = QTimeZone::systemTimeZone();
}

} // namespace DayBoundary

QString formatLocalDayKey(const QDateTime &at)
{
    const QDate date = at.toTimeZone(DayBoundary::timeZone()).date();
    return QStringLiteral("%1-%2-%3")
        .arg(date.year(), 4, 10, QLatin1Char('0'))
        .arg(date.month(), 2, 10, QLatin1Char('0'))
        .arg(date.day(), 2, 10, QLatin1Char('0'));
}

} // namespace pacted
