#pragma once

// Times of day, month-and-day labels, time ranges and relative due lines of the
// Today cards and rows, in the person's locale and the day's time zone. Every
// narrow no-break space and no-break space in a result is a plain space.

#include <QtCore/QDateTime>
#include <QtCore/QLocale>
#include <QtCore/QString>
#include <QtCore/QTimeZone>

#include <memory>

namespace pacted::TodayCardFormat {

// The locale's formatters, built once and reused for many labels. One
// instance serves one thread.
class Formatters
{
public:
    explicit Formatters(const QLocale &locale);
    ~Formatters();
    Formatters(const Formatters &) = delete;
    Formatters &operator=(const Formatters &) = delete;

    QString shortTime(const QDateTime &instant, const QTimeZone &zone) const;
    QString monthDay(const QDateTime &instant, const QTimeZone &zone) const;
    QString timeRange(const QDateTime &start, const QDateTime &end, const QTimeZone &zone) const;
    QString relativeDue(const QString &text, const QDateTime &now, const QTimeZone &zone) const;
    // The locale's AM then PM symbols, each only when not empty.
    QStringList dayPeriods() const;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

// Each call below builds its own formatters for the locale.
QString shortTimeLabel(const QDateTime &instant, const QTimeZone &zone, const QLocale &locale);
QString dayLabel(const QDateTime &instant, const QTimeZone &zone, const QLocale &locale);
// "9:00 to 10:30 AM"; the first day-period marker is dropped when both ends
// carry the same one.
QString timeRange(const QDateTime &start, const QDateTime &end, const QTimeZone &zone,
                  const QLocale &locale);
// "Due today" / "Due tomorrow" in place of "Due " and today's or tomorrow's
// month-and-day label; any other text unchanged.
QString relativeDue(const QString &text, const QDateTime &now, const QTimeZone &zone,
                    const QLocale &locale);

// U+202F and U+00A0 replaced by plain spaces.
QString plainSpaces(QString text);

} // namespace pacted::TodayCardFormat
