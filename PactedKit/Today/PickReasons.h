#pragma once

#include "PactedKit/Records/Task.h"

#include <QtCore/QLocale>

#include <functional>
#include <map>

namespace pacted::PickReasons {

inline const QString fallbackText = QStringLiteral("Open on your list · closing it keeps the list honest.");

struct Context
{
    QString todayKey;
    std::map<QUuid, QString> goalTitles;
    // Localizes the weekday and month-and-day of due texts.
    QLocale locale = QLocale();
    // The display label of an area value; when not given, the label that the
    // area catalog resolves against the process-wide area list.
    std::function<QString(const QString &)> areaLabel;
};

// A task's own reason texts, best first, supplied by the caller.
using LeadingTexts = std::function<QStringList(const TaskItem &)>;

// Whole days from the today key to the task's due day; absent when either
// does not read as a day key.
std::optional<qint64> daysUntilDue(const QString &due, const QString &todayKey);

// "45m", "2h", "1h 30m"; "0m" below one minute.
QString durationLabel(qint64 minutes);

// The signal texts of one task, in fixed order; the fallback text is last.
QStringList reasons(const TaskItem &task, const Context &context);

bool hasSpecificSignal(const TaskItem &task, const std::map<QUuid, QString> &goalTitles);

// A high or critical task with only priority texts among its own reasons and
// nothing specific about it: it gets no reason line.
bool isPriorityOnly(const TaskItem &task, const std::map<QUuid, QString> &goalTitles,
                    const QStringList &ownTexts);

// One line per task: the first of its own texts and signal texts that no
// earlier task was given; else its first candidate; the fallback when none.
QStringList lines(const std::vector<TaskItem> &tasks, const Context &context,
                  const LeadingTexts &leading);

} // namespace pacted::PickReasons
