#include "PactedKit/Today/TopThreeRules.h"

#include "PactedKit/Calendar/DayKeys.h"
#include "PactedKit/Today/TodayCardFormat.h"

#include <QtCore/QRegularExpression>

namespace pacted {

QString foldTitleCharacter(QChar c)
{
    switch (c.unicode()) {
    case 0x201C:
    case 0x201D:
    case 0x201E:
    case 0x00AB:
    case 0x00BB:
        return QStringLiteral("\"");
    case 0x2018:
    case 0x2019:
    case 0x201A:
        return QStringLiteral("'");
    default:
        break;
    }
    const QString lower = QString(c).toLower();
    return lower.size() == 1 ? lower : QString(c);
}

QString foldTitle(const QString &title)
{
    QString out;
    out.reserve(title.size());
    for (const QChar c : title)
        out += foldTitleCharacter(c);
    return out;
}

std::optional<QString> goalFreeText(const std::optional<QString> &text, const QStringList &goalTitles)
{
    if (!text || text->trimmed().isEmpty())
        return std::nullopt;
    static const QRegularExpression goalWords(
        QStringLiteral("\\bgoals?\\b|\\bstep toward\\b"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
    if (goalWords.match(*text).hasMatch())
        return std::nullopt;
    for (const QString &title : goalTitles) {
        if (title.isEmpty())
            continue;
        const QRegularExpression phrase(
            QStringLiteral("(?<![\\p{L}\\p{N}])") + QRegularExpression::escape(title)
                + QStringLiteral("(?![\\p{L}\\p{N}])"),
            QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
        if (phrase.match(*text).hasMatch())
            return std::nullopt;
    }
    return text;
}

QString titleWithoutGoalSuffix(const QString &title, const std::optional<QString> &goalTitle)
{
    if (!goalTitle || goalTitle->trimmed().isEmpty())
        return title;
    const QString folded = foldTitle(title);
    const QString goal = foldTitle(goalTitle->trimmed());
    for (const QString &connector : {QStringLiteral(" for "), QStringLiteral(" toward "),
                                     QStringLiteral(" towards "), QStringLiteral(" \u00B7 "),
                                     QStringLiteral(": ")}) {
        for (const QString &quote : {QStringLiteral("\""), QStringLiteral("'")}) {
            const QString ending = connector + quote + goal + quote;
            if (folded.endsWith(ending)) {
                const QString kept = title.left(title.size() - ending.size()).trimmed();
                return kept.isEmpty() ? title : kept;
            }
        }
    }
    return title;
}

QString taskDisplayTitle(const TaskItem &task, const std::optional<QString> &goalTitle)
{
    if (task.title.trimmed().isEmpty())
        return untitledTaskTitle;
    if (!task.goalId)
        return task.title;
    return titleWithoutGoalSuffix(task.title, goalTitle);
}

bool evidenceMentionsGoal(const QStringList &evidenceIds)
{
    for (const QString &id : evidenceIds) {
        const QString lower = id.toLower();
        if (lower.startsWith(QStringLiteral("goal:")) || lower.startsWith(QStringLiteral("goal_"))
            || lower.endsWith(QStringLiteral(":goal")) || lower.contains(QStringLiteral(":goal:"))
            || lower.contains(QStringLiteral("goal_link")))
            return true;
    }
    return false;
}

std::optional<TodaySnapshotSession> leadSession(const TodaySnapshotPriority &priority)
{
    for (const auto &session : priority.sessions) {
        if (!session.memberTaskId)
            return session;
    }
    if (!priority.sessions.empty())
        return priority.sessions.front();
    return std::nullopt;
}

std::optional<qint64> allocatedMinutes(const TodaySnapshotPriority &priority, const QString &dayKey)
{
    qint64 sum = 0;
    for (const auto &entry : priority.allocations) {
        if (entry.day != dayKey)
            continue;
        if (entry.taskId == priority.leadTaskId)
            return entry.minutes;
        sum += entry.minutes;
    }
    if (sum > 0)
        return sum;
    return std::nullopt;
}

QString normalizedTitle(const QString &text)
{
    static const QRegularExpression spaces(QStringLiteral("\\s+"), QRegularExpression::UseUnicodePropertiesOption);
    return text.split(spaces, Qt::SkipEmptyParts).join(QLatin1Char(' ')).toLower();
}

bool sameNormalizedTitle(const std::optional<QString> &a, const std::optional<QString> &b)
{
    if (!a || !b)
        return false;
    const QString left = normalizedTitle(*a);
    if (left.isEmpty())
        return false;
    return left == normalizedTitle(*b);
}

QStringList priorityReasonLines(const TodaySnapshotPriority &, const TopThreePriorityPageProjection::Context &)
{
    return {};
}

std::optional<QString> TopThreeSlipFacts::dueLine(const TaskItem &task, const QString &today,
                                                  const QTimeZone &zone, const QLocale &locale)
{
    if (task.done)
        return std::nullopt;
    std::optional<QDate> dueDay;
    std::optional<QDateTime> dueAt;
    if (task.dueAt) {
        if (auto moment = daykeys::parseTimestamp(*task.dueAt)) {
            dueAt = moment;
            dueDay = moment->toTimeZone(zone).date();
        }
    }
    if (!dueDay) {
        if (!task.due || task.due->size() < 10)
            return std::nullopt;
        dueDay = daykeys::parseStrict(task.due->left(10));
        if (!dueDay)
            return std::nullopt;
    }
    const auto todayDate = daykeys::parseStrict(today);
    QString wording;
    if (todayDate && *dueDay == *todayDate)
        wording = QStringLiteral("today");
    else if (todayDate && *dueDay == todayDate->addDays(1))
        wording = QStringLiteral("tomorrow");
    else if (todayDate && *dueDay == todayDate->addDays(-1))
        wording = QStringLiteral("yesterday");
    else
        wording = TodayCardFormat::dayLabel(daykeys::wallTime(*dueDay, QTime(12, 0), zone), zone, locale);
    QString line = QStringLiteral("Due ") + wording;
    if (dueAt)
        line += QStringLiteral(" \u00B7 ") + TodayCardFormat::shortTimeLabel(*dueAt, zone, locale);
    return line;
}

} // namespace pacted
