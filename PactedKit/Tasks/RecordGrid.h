#pragma once

// The year grid of the record: one column per week, seven cells per column,
// shaded by how full each day was against the person's other days, with
// month labels, the coverage caption and the spoken summary. Days follow the
// given calendar (its zone and first weekday), stepping by calendar days.

#include "PactedKit/Tasks/RecordLedger.h"

#include <QtCore/QLocale>
#include <QtCore/QTimeZone>

namespace pacted {

struct RecordGridCalendar
{
    QTimeZone zone = QTimeZone::systemTimeZone();
    Qt::DayOfWeek firstWeekday = Qt::Sunday;

    // The device's calendar: its zone and the locale's first day of week.
    static RecordGridCalendar current(const QLocale &locale = QLocale());
};

struct RecordGridCell
{
    QString dayKey;
    QDateTime date;
    int intensity = 0;
    qint64 pacted = 0;
    bool isToday = false;
    bool isAvailable = false;
    bool operator==(const RecordGridCell &) const = default;
};

struct RecordGridWeek
{
    QString startKey;
    std::vector<RecordGridCell> cells;

    qint64 pacted() const;
    std::optional<RecordGridCell> fullestCell() const;
    bool operator==(const RecordGridWeek &) const = default;
};

struct RecordGridMonthLabel
{
    QString id;
    QString title;
    int column = 0;
    bool operator==(const RecordGridMonthLabel &) const = default;
};

struct RecordGridBoundary
{
    QString taskDayKey;
    QString habitDayKey;
    QString caption;
    bool operator==(const RecordGridBoundary &) const = default;
};

namespace RecordGridModel {
std::vector<RecordGridWeek> weeks(const RecordLedger &ledger, int weekCount,
                                  const QString &todayKey, const RecordGridCalendar &calendar);
std::vector<RecordGridMonthLabel> allMonthLabels(const std::vector<RecordGridWeek> &weeks,
                                                 const RecordGridCalendar &calendar,
                                                 const QLocale &locale = QLocale());
std::vector<RecordGridMonthLabel> monthLabels(const std::vector<RecordGridWeek> &weeks,
                                              int minimumGap, const RecordGridCalendar &calendar,
                                              const QLocale &locale = QLocale());
// Keeps the first label and each later one at least `minimumGap` columns on.
std::vector<RecordGridMonthLabel> thinned(const std::vector<RecordGridMonthLabel> &labels,
                                          int minimumGap);
std::optional<RecordGridBoundary> boundary(const RecordLedger &ledger, const QString &todayKey,
                                           const RecordGridCalendar &calendar,
                                           const QLocale &locale = QLocale());
QString accessibilityLabel(qint64 weekPacted, std::optional<qint64> daysPacted);
QString dayKey(const QDateTime &date, const RecordGridCalendar &calendar);
std::optional<QDateTime> date(const QString &dayKey, const RecordGridCalendar &calendar);
} // namespace RecordGridModel

} // namespace pacted
