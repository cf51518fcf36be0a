#include "PactedKit/Tasks/RecordGrid.h"

#include "PactedKit/Calendar/DayKeys.h"
#include "PactedKit/Tasks/LocalizedDateFormat.h"
#include "PactedKit/Tasks/RecordPhrasing.h"

#include <QtCore/QSet>

#include <algorithm>

namespace pacted {

RecordGridCalendar RecordGridCalendar::current(const QLocale &locale)
{
    return {QTimeZone::systemTimeZone(), locale.firstDayOfWeek()};
}

qint64 RecordGridWeek::pacted() const
{
    qint64 sum = 0;
    for (const auto &cell : cells)
        sum += cell.pacted;
    return sum;
}

std::optional<RecordGridCell> RecordGridWeek::fullestCell() const
{
    const RecordGridCell *best = nullptr;
    for (const auto &cell : cells) {
        if (!best || cell.pacted > best->pacted)
            best = &cell;
    }
    if (!best)
        return std::nullopt;
    return *best;
}

namespace RecordGridModel {

QString dayKey(const QDateTime &date, const RecordGridCalendar &calendar)
{
    const QDate day = date.toTimeZone(calendar.zone).date();
    if (!day.isValid())
        return QStringLiteral("0000-00-00");
    return daykeys::format(day);
}

std::optional<QDateTime> date(const QString &key, const RecordGridCalendar &calendar)
{
    const auto day = daykeys::keyDate(key);
    if (!day)
        return std::nullopt;
    return daykeys::startOfDay(*day, calendar.zone);
}

std::vector<RecordGridWeek> weeks(const RecordLedger &ledger, int weekCount,
                                  const QString &todayKey, const RecordGridCalendar &calendar)
{
    std::vector<RecordGridWeek> out;
    if (weekCount < 1)
        return out;
    const auto today = date(todayKey, calendar);
    if (!today)
        return out;
    const QDate todayDate = today->toTimeZone(calendar.zone).date();
    const int offset = ((todayDate.dayOfWeek() - int(calendar.firstWeekday)) % 7 + 7) % 7;
    const QDate currentWeekStart = todayDate.addDays(-offset);
    const QDate firstWeekStart = currentWeekStart.addDays(qint64(1 - weekCount) * 7);
    if (!currentWeekStart.isValid() || !firstWeekStart.isValid())
        return out;

    const QString recordFirst = ledger.firstDayKey.value_or(ledger.localBoundaryKey);
    const QString firstDrawn = daykeys::format(firstWeekStart);
    const QString lower = daykeys::before(recordFirst, firstDrawn) ? firstDrawn : recordFirst;

    std::vector<qint64> values;
    for (auto it = ledger.days.lower_bound(lower); it != ledger.days.end(); ++it) {
        if (daykeys::before(todayKey, it->first))
            break;
        const qint64 v = it->second.indexUnits();
        if (v > 0)
            values.push_back(v);
    }
    std::sort(values.begin(), values.end());
    qint64 low = 0, high = 0;
    if (!values.empty()) {
        const size_t n = values.size();
        low = values[(n - 1) / 3];
        high = values[2 * (n - 1) / 3];
    }

    for (int w = 0; w < weekCount; ++w) {
        const QDate start = firstWeekStart.addDays(qint64(w) * 7);
        if (!start.isValid())
            continue;
        RecordGridWeek week;
        week.startKey = daykeys::format(start);
        for (int d = 0; d < 7; ++d) {
            const QDate day = start.addDays(d);
            if (!day.isValid())
                continue;
            RecordGridCell cell;
            cell.date = daykeys::startOfDay(day, calendar.zone);
            cell.dayKey = daykeys::format(day);
            auto found = ledger.days.find(cell.dayKey);
            const qint64 v = found == ledger.days.end() ? 0 : found->second.indexUnits();
            cell.intensity = v <= 0 ? 0 : v <= low ? 1 : v <= high ? 2 : 3;
            cell.pacted = found == ledger.days.end() ? 0 : found->second.pacted();
            cell.isToday = cell.dayKey == todayKey;
            cell.isAvailable = !daykeys::before(cell.dayKey, recordFirst)
                               && !daykeys::before(todayKey, cell.dayKey);
            week.cells.push_back(cell);
        }
        out.push_back(std::move(week));
    }
    return out;
}

std::vector<RecordGridMonthLabel> allMonthLabels(const std::vector<RecordGridWeek> &weeks,
                                                 const RecordGridCalendar &calendar,
                                                 const QLocale &locale)
{
    std::vector<RecordGridMonthLabel> out;
    QSet<QString> labelled;
    for (size_t column = 0; column < weeks.size(); ++column) {
        for (const auto &cell : weeks[column].cells) {
            if (!cell.isAvailable)
                continue;
            const QDate day = cell.date.toTimeZone(calendar.zone).date();
            const QString month = QString::asprintf("%04d-%02d", day.year(), day.month());
            if (labelled.contains(month))
                continue;
            labelled.insert(month);
            out.push_back({month,
                           LocalizedDateFormat::string(cell.date, QStringLiteral("MMM"),
                                                       calendar.zone, locale),
                           int(column)});
            break;
        }
    }
    return out;
}

std::vector<RecordGridMonthLabel> thinned(const std::vector<RecordGridMonthLabel> &labels,
                                          int minimumGap)
{
    std::vector<RecordGridMonthLabel> out;
    for (const auto &label : labels) {
        if (out.empty() || std::max(label.column - out.back().column, 0) >= minimumGap)
            out.push_back(label);
    }
    return out;
}

std::vector<RecordGridMonthLabel> monthLabels(const std::vector<RecordGridWeek> &weeks,
                                              int minimumGap, const RecordGridCalendar &calendar,
                                              const QLocale &locale)
{
    return thinned(allMonthLabels(weeks, calendar, locale), minimumGap);
}

std::optional<RecordGridBoundary> boundary(const RecordLedger &ledger, const QString &todayKey,
                                           const RecordGridCalendar &calendar,
                                           const QLocale &locale)
{
    if (ledger.daysPacted)
        return std::nullopt;
    const auto taskStart = date(ledger.localBoundaryKey, calendar);
    const auto today = date(todayKey, calendar);
    if (!taskStart || !today)
        return std::nullopt;
    const QDate habitStart = today->toTimeZone(calendar.zone).date().addDays(-180);
    if (!habitStart.isValid())
        return std::nullopt;
    const QString habitKey = daykeys::format(habitStart);
    const QString tmpl = QStringLiteral("MMMMd");
    return RecordGridBoundary{
        ledger.localBoundaryKey, habitKey,
        QStringLiteral("tasks from ") + RecordWording::format(ledger.localBoundaryKey, tmpl, locale)
            + QStringLiteral(" \u00B7 habits from ") + RecordWording::format(habitKey, tmpl, locale)};
}

QString accessibilityLabel(qint64 weekPacted, std::optional<qint64> daysPacted)
{
    QStringList parts{QStringLiteral("Your record")};
    if (weekPacted >= 1)
        parts << QString::number(weekPacted) + QStringLiteral(" pacted this week");
    if (daysPacted)
        parts << QString::number(*daysPacted) + QStringLiteral(" days pacted");
    return parts.join(QStringLiteral(" \u00B7 "));
}

} // namespace RecordGridModel
} // namespace pacted
