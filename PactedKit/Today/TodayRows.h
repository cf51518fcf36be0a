#pragma once

// The compact to-do rows of the Today page and the fixed texts and small text
// rules of the opened priority card and the plan review sheet.

#include "PactedKit/Records/Task.h"

#include <QtCore/QDateTime>
#include <QtCore/QLocale>
#include <QtCore/QTimeZone>

#include <variant>

namespace pacted {

struct TodayTodoRowModel
{
    struct Trailing
    {
        enum class Kind { minutes, habitTime, doneTime };
        Kind kind = Kind::minutes;
        qint64 minutes = 0;
        QString label;

        static Trailing ofMinutes(qint64 m) { return {Kind::minutes, m, {}}; }
        static Trailing habitTime(QString t) { return {Kind::habitTime, 0, std::move(t)}; }
        static Trailing doneTime(QString t) { return {Kind::doneTime, 0, std::move(t)}; }

        bool operator==(const Trailing &other) const
        {
            return kind == other.kind
                && (kind == Kind::minutes ? minutes == other.minutes : label == other.label);
        }
        QString text() const;
    };

    QString id;
    QString title;
    std::optional<Trailing> trailing;
    std::optional<QString> fact;
    bool isDone = false;
    std::optional<QDateTime> doneAt;

    bool operator==(const TodayTodoRowModel &) const = default;

    // Stores the values; a done row keeps no fact.
    static TodayTodoRowModel make(QString id, QString title, std::optional<Trailing> trailing,
                                  std::optional<QString> fact, bool isDone,
                                  std::optional<QDateTime> doneAt);
    static TodayTodoRowModel forTask(const TaskItem &task, const std::optional<QDateTime> &dueAt,
                                     const QDateTime &now, const QTimeZone &calendar,
                                     const QLocale &locale);
    static TodayTodoRowModel forHabit(const QString &habitID, const QString &title,
                                      const std::optional<QDateTime> &time, bool isDone,
                                      const std::optional<QDateTime> &doneAt,
                                      const QTimeZone &calendar, const QLocale &locale);

    static std::optional<QString> dueFact(const std::optional<QString> &due,
                                          const std::optional<QDateTime> &dueAt, const QDateTime &now,
                                          const QTimeZone &calendar, const QLocale &locale);
    // The short time without the locale's AM/PM marker.
    static QString doneTimeLabel(const QDateTime &instant, const QTimeZone &zone, const QLocale &locale);
};

namespace PlanReviewPresentation {

inline const QString noEarlierOpening = QStringLiteral("No earlier opening today");
inline const QString noLaterOpening = QStringLiteral("No later opening today");
inline const QString onCalendar = QStringLiteral("On your calendar");
inline const QString removeToChooseAnotherTime =
    QStringLiteral("Remove it from your calendar to choose another time.");
inline const QString yourTask = QStringLiteral("Your task");
inline const QString markDone = QStringLiteral("Mark done");

QString movesLabel(const QString &text);
QString taskLabel(const QString &text);
QString doneAtLabel(const QDateTime &instant, const QTimeZone &zone, const QLocale &locale);
std::optional<QString> alreadyCurrentNotice(const std::vector<QUuid> &current,
                                            const std::vector<QUuid> &proposed);
std::vector<TaskItem> otherMemberTasks(const QString &suggestedTitle,
                                       const std::vector<TaskItem> &memberTasks);
std::optional<QString> reasonLine(const QString &reason, const std::optional<QString> &title,
                                  const std::optional<QString> &alternateTitle);

} // namespace PlanReviewPresentation

} // namespace pacted
