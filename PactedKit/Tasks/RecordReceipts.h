#pragma once

// One day of the record told as a summary line, its units in display
// groups, and a note on how each unit was placed on that day.

#include "PactedKit/Tasks/RecordLedger.h"

#include <QtCore/QLocale>

namespace pacted {

namespace RecordHeadline {
// "Tuesday · 12 pacted · the work of 2.4 people · your agents 0.4 of it ·
// 1 waiting for you". `date` is the day's 00:00 in UTC.
QString dayLine(const RecordDay &day, const QDateTime &date, const QLocale &locale = QLocale());
// "March 5"; an unreadable key is returned unchanged.
QString dayTitle(const QString &dayKey, const QLocale &locale = QLocale());
} // namespace RecordHeadline

struct RecordReceiptGroups
{
    std::vector<RecordUnit> habits;
    std::vector<RecordUnit> tasks;
    std::vector<RecordUnit> focus;
    std::vector<RecordUnit> connectionsAndAgents;

    explicit RecordReceiptGroups(const RecordDay &day);
    bool operator==(const RecordReceiptGroups &) const = default;
};

namespace RecordReceiptCopy {
std::optional<QString> placement(const RecordUnit &unit);
} // namespace RecordReceiptCopy

} // namespace pacted
