#include "PactedKit/Today/TodayRows.h"

#include "PactedKit/Today/TodayCardFormat.h"
#include "PactedKit/Today/TodayCardTime.h"
#include "PactedKit/Today/TodayScheduleMath.h"
#include "PactedKit/Today/TodayWireRules.h"
#include "PactedKit/Today/TopThreeRules.h"

#include <QtCore/QSet>

namespace pacted {

QString TodayTodoRowModel::Trailing::text() const
{
    switch (kind) {
    case Kind::minutes:
        return QString::number(minutes) + QStringLiteral("m");
    case Kind::habitTime:
        return QStringLiteral("\u21BB ") + label;
    case Kind::doneTime:
        return label;
    }
    return {};
}

TodayTodoRowModel TodayTodoRowModel::make(QString id, QString title, std::optional<Trailing> trailing,
                                          std::optional<QString> fact, bool isDone,
                                          std::optional<QDateTime> doneAt)
{
    if (isDone)
        fact.reset();
    return {std::move(id), std::move(title), std::move(trailing), std::move(fact), isDone, std::move(doneAt)};
}

QString TodayTodoRowModel::doneTimeLabel(const QDateTime &instant, const QTimeZone &zone, const QLocale &locale)
{
    const TodayCardFormat::Formatters formatters(locale);
    QString text = formatters.shortTime(instant, zone);
    for (const QString &symbol : formatters.dayPeriods())
        text.remove(symbol);
    qsizetype from = 0;
    qsizetype to = text.size();
    while (from < to && (text[from] == QLatin1Char(' ') || text[from] == QLatin1Char('\t')))
        ++from;
    while (to > from && (text[to - 1] == QLatin1Char(' ') || text[to - 1] == QLatin1Char('\t')))
        --to;
    return text.mid(from, to - from);
}

std::optional<QString> TodayTodoRowModel::dueFact(const std::optional<QString> &due,
                                                  const std::optional<QDateTime> &dueAt,
                                                  const QDateTime &now, const QTimeZone &calendar,
                                                  const QLocale &locale)
{
    const QString today = calendarDayKey(now, calendar);
    if (due && TodayModels::isPlanDate(*due)) {
        if (const auto dueNoon = TodayCardTime::noonOfDay(*due, calendar)) {
            if (QString::compare(*due, today) < 0)
                return QStringLiteral("Was due ") + TodayCardFormat::dayLabel(*dueNoon, calendar, locale);
            if (const auto todayNoon = TodayCardTime::noonOfDay(today, calendar)) {
                const qint64 days = todayNoon->toTimeZone(calendar).date().daysTo(dueNoon->toTimeZone(calendar).date());
                if (days == 0)
                    return QStringLiteral("Due today");
                if (days == 1)
                    return QStringLiteral("Due tomorrow");
                if (days <= 7)
                    return QStringLiteral("Due ") + TodayCardFormat::dayLabel(*dueNoon, calendar, locale);
            }
        }
    }
    if (!dueAt)
        return std::nullopt;
    if (calendarDayKey(*dueAt, calendar) == today)
        return QStringLiteral("At ") + TodayCardFormat::shortTimeLabel(*dueAt, calendar, locale);
    return std::nullopt;
}

TodayTodoRowModel TodayTodoRowModel::forTask(const TaskItem &task, const std::optional<QDateTime> &dueAt,
                                             const QDateTime &now, const QTimeZone &calendar,
                                             const QLocale &locale)
{
    TodayTodoRowModel row;
    row.isDone = task.done;
    if (task.done && task.completedAt)
        row.doneAt = TodayCardTime::parseInstant(*task.completedAt);
    if (task.done) {
        if (row.doneAt)
            row.trailing = Trailing::doneTime(doneTimeLabel(*row.doneAt, calendar, locale));
    } else if (task.estMinutes && *task.estMinutes > 0) {
        row.trailing = Trailing::ofMinutes(*task.estMinutes);
    }
    row.id = task.id.toString(QUuid::WithoutBraces).toLower();
    row.title = task.title;
    if (!task.done) {
        std::optional<QDateTime> instant = dueAt;
        if (!instant && task.dueAt)
            instant = TodayCardTime::parseInstant(*task.dueAt);
        row.fact = dueFact(task.due, instant, now, calendar, locale);
    }
    return row;
}

TodayTodoRowModel TodayTodoRowModel::forHabit(const QString &habitID, const QString &title,
                                              const std::optional<QDateTime> &time, bool isDone,
                                              const std::optional<QDateTime> &doneAt,
                                              const QTimeZone &calendar, const QLocale &locale)
{
    TodayTodoRowModel row;
    row.id = habitID.toLower();
    row.title = title;
    row.isDone = isDone;
    row.doneAt = doneAt;
    if (isDone) {
        if (doneAt)
            row.trailing = Trailing::doneTime(doneTimeLabel(*doneAt, calendar, locale));
    } else if (time) {
        row.trailing = Trailing::habitTime(TodayCardFormat::shortTimeLabel(*time, calendar, locale));
    }
    return row;
}

namespace PlanReviewPresentation {

QString movesLabel(const QString &text)
{
    return QStringLiteral("Moves ") + text;
}

QString taskLabel(const QString &text)
{
    return yourTask + QStringLiteral(" \u00B7 ") + text;
}

QString doneAtLabel(const QDateTime &instant, const QTimeZone &zone, const QLocale &locale)
{
    return QStringLiteral("Done at ") + TodayCardFormat::shortTimeLabel(instant, zone, locale);
}

std::optional<QString> alreadyCurrentNotice(const std::vector<QUuid> &current,
                                            const std::vector<QUuid> &proposed)
{
    if (current.size() == 1 && proposed.size() == 1 && current == proposed)
        return QStringLiteral("Your Top 3 is already this.");
    return std::nullopt;
}

std::vector<TaskItem> otherMemberTasks(const QString &suggestedTitle, const std::vector<TaskItem> &memberTasks)
{
    const QString suggested = normalizedTitle(suggestedTitle);
    QSet<QUuid> seen;
    std::vector<TaskItem> out;
    for (const TaskItem &task : memberTasks) {
        if (seen.contains(task.id))
            continue;
        seen.insert(task.id);
        const QString title = normalizedTitle(task.title);
        if (title.isEmpty() || title != suggested)
            out.push_back(task);
    }
    return out;
}

std::optional<QString> reasonLine(const QString &reason, const std::optional<QString> &title,
                                  const std::optional<QString> &alternateTitle)
{
    if (reason.trimmed().isEmpty())
        return std::nullopt;
    if (sameNormalizedTitle(reason, title) || sameNormalizedTitle(reason, alternateTitle))
        return std::nullopt;
    return reason;
}

} // namespace PlanReviewPresentation

} // namespace pacted
