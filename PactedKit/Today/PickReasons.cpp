#include "PactedKit/Today/PickReasons.h"

#include "PactedKit/Calendar/Temporal.h"
#include "PactedKit/Records/AreaPalette.h"
#include "PactedKit/Records/AreaCatalog.h"
#include "PactedKit/Calendar/DayKeys.h"
#include "PactedKit/Records/TextScalars.h"

#include <QtCore/QSet>

namespace pacted::PickReasons {

namespace {

// The first `count` user-perceived characters, never splitting one.
QString firstCharacters(const QString &text, qsizetype count)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype end = 0;
    for (qsizetype taken = 0; taken < count; ++taken) {
        const qsizetype next = finder.toNextBoundary();
        if (next < 0)
            break;
        end = next;
    }
    return text.left(end);
}

QString trimmed(const QString &text)
{
    return text.trimmed();
}

std::optional<QString> goalTitle(const TaskItem &task, const std::map<QUuid, QString> &goalTitles)
{
    if (!task.goalId)
        return std::nullopt;
    auto it = goalTitles.find(*task.goalId);
    if (it == goalTitles.end() || trimmed(it->second).isEmpty())
        return std::nullopt;
    return trimmed(it->second);
}

bool isPriorityText(const QString &text)
{
    return text == QLatin1String("High priority") || text == QLatin1String("Critical priority")
           || text == QStringLiteral("Critical priority · it leads today.")
           || text == QStringLiteral("High priority · it goes before the rest.");
}

} // namespace

std::optional<qint64> daysUntilDue(const QString &due, const QString &todayKey)
{
    const auto dueDay = daykeys::parseStrict(due);
    const auto today = daykeys::parseStrict(todayKey);
    if (!dueDay || !today)
        return std::nullopt;
    return today->daysTo(*dueDay);
}

QString durationLabel(qint64 minutes)
{
    if (minutes < 1)
        return QStringLiteral("0m");
    if (minutes < 60)
        return QStringLiteral("%1m").arg(minutes);
    if (minutes % 60 == 0)
        return QStringLiteral("%1h").arg(minutes / 60);
    return QStringLiteral("%1h %2m").arg(minutes / 60).arg(minutes % 60);
}

QStringList reasons(const TaskItem &task, const Context &context)
{
    QStringList out;
    if (task.why && !trimmed(*task.why).isEmpty())
        out << trimmed(*task.why);
    const std::optional<QString> label =
        task.estMinutes ? std::optional<QString>(durationLabel(*task.estMinutes)) : std::nullopt;
    if (task.due) {
        if (auto days = daysUntilDue(*task.due, context.todayKey)) {
            const QDate dueDay = *daykeys::parseStrict(*task.due);
            const qint64 d = *days;
            if (d == -1) {
                out << QStringLiteral("Due yesterday · close it or re-date it today.");
            } else if (d < -1) {
                out << QStringLiteral("Was due ")
                           + Temporal::localizedString(dueDay, QStringLiteral("MMMd"), context.locale)
                           + QStringLiteral(" · land it or re-date it.");
            } else if (d == 0) {
                out << (label ? QStringLiteral("Due today · a ") + *label + QStringLiteral(" push lands it on time.")
                              : QStringLiteral("Due today · everything without a date can wait."));
            } else if (d <= 3) {
                const QString weekday =
                    Temporal::localizedString(dueDay, QStringLiteral("EEE"), context.locale);
                if (!task.estMinutes || *task.estMinutes < 60)
                    out << QStringLiteral("Due ") + weekday
                               + QStringLiteral(" · starting now keeps it calm, not a scramble.");
                else
                    out << QStringLiteral("Due ") + weekday + QStringLiteral(" and sized ") + *label
                               + QStringLiteral(" · today is the honest start.");
            }
        }
    }
    if (task.priority == QLatin1String("critical"))
        out << QStringLiteral("Critical priority · it leads today.");
    if (auto title = goalTitle(task, context.goalTitles)) {
        QString shown = *title;
        if (text::graphemeCount(shown) >= 45) {
            shown = firstCharacters(shown, 43);
            while (shown.endsWith(QLatin1Char(' ')))
                shown.chop(1);
            shown += QStringLiteral("…");
        }
        out << QStringLiteral("Your next concrete step toward ") + shown + QStringLiteral(".");
    }
    if (task.estMinutes) {
        const qint64 m = *task.estMinutes;
        if (m >= 90)
            out << QStringLiteral("Real focus work · ") + *label + QStringLiteral(" uninterrupted finishes it.");
        else if (m >= 45)
            out << QStringLiteral("One protected ") + *label + QStringLiteral(" block finishes this.");
        else if (m <= 15)
            out << QStringLiteral("A ") + *label + QStringLiteral(" close · quick momentum before the deep work.");
    }
    if (task.priority == QLatin1String("high"))
        out << QStringLiteral("High priority · it goes before the rest.");
    if (task.area && !task.area->isEmpty()) {
        const QString areaLabel = context.areaLabel ? context.areaLabel(*task.area)
                                                    : AreaCatalog::label(*task.area, AreaPalette::all());
        out << QStringLiteral("The next open step in ") + areaLabel + QStringLiteral(".");
    }
    out << fallbackText;
    return out;
}

bool hasSpecificSignal(const TaskItem &task, const std::map<QUuid, QString> &goalTitles)
{
    return (task.why && !trimmed(*task.why).isEmpty()) || task.due.has_value()
           || goalTitle(task, goalTitles).has_value() || task.estMinutes.has_value()
           || (task.area && !task.area->isEmpty());
}

bool isPriorityOnly(const TaskItem &task, const std::map<QUuid, QString> &goalTitles,
                    const QStringList &ownTexts)
{
    if (task.priority != QLatin1String("high") && task.priority != QLatin1String("critical"))
        return false;
    for (const auto &text : ownTexts) {
        if (!isPriorityText(text))
            return false;
    }
    return !hasSpecificSignal(task, goalTitles);
}

QStringList lines(const std::vector<TaskItem> &tasks, const Context &context, const LeadingTexts &leading)
{
    QStringList out;
    QSet<QString> used;
    for (const auto &task : tasks) {
        const QStringList own = leading ? leading(task) : QStringList();
        if (isPriorityOnly(task, context.goalTitles, own)) {
            out << QString();
            continue;
        }
        const QStringList candidates = own + reasons(task, context);
        QString chosen;
        for (const auto &candidate : candidates) {
            if (!used.contains(candidate)) {
                chosen = candidate;
                break;
            }
        }
        if (chosen.isNull())
            chosen = candidates.isEmpty() ? fallbackText : candidates.first();
        used.insert(chosen);
        out << chosen;
    }
    return out;
}

} // namespace pacted::PickReasons
