#include "PactedKit/Tasks/RecordReceipts.h"

#include "PactedKit/Tasks/RecordPhrasing.h"

namespace pacted {

namespace RecordHeadline {

QString dayLine(const RecordDay &day, const QDateTime &date, const QLocale &locale)
{
    const QString sep = QStringLiteral(" \u00B7 ");
    QString line = RecordWording::weekdayName(date, locale);
    const qint64 pacted = day.pacted();
    if (pacted < 1) {
        line += sep + QStringLiteral("A quiet day");
    } else {
        line += sep + QString::number(pacted) + QStringLiteral(" pacted");
        const double d = day.index();
        if (d >= 1) {
            line += sep + QStringLiteral("the work of ") + RecordWording::peopleCount(d)
                    + QLatin1Char(' ') + RecordWording::peopleNoun(d);
            const double a = RecordWording::rounded(double(std::min<qint64>(day.agentAccepted, 12)) / 5);
            if (a > 0)
                line += sep + QStringLiteral("your agents ") + RecordWording::decimal(a)
                        + QStringLiteral(" of it");
        }
    }
    if (day.pending >= 1)
        line += sep + QString::number(day.pending) + QStringLiteral(" waiting for you");
    return line;
}

QString dayTitle(const QString &dayKey, const QLocale &locale)
{
    return RecordWording::format(dayKey, QStringLiteral("MMMMd"), locale);
}

} // namespace RecordHeadline

RecordReceiptGroups::RecordReceiptGroups(const RecordDay &day)
{
    for (const auto &unit : day.units()) {
        if (unit.label) {
            connectionsAndAgents.push_back(unit);
            continue;
        }
        switch (unit.kind) {
        case RecordUnitKind::habit:
        case RecordUnitKind::agentHabit:
            habits.push_back(unit);
            break;
        case RecordUnitKind::task:
        case RecordUnitKind::agentTask:
            tasks.push_back(unit);
            break;
        case RecordUnitKind::focus:
            focus.push_back(unit);
            break;
        }
    }
}

namespace RecordReceiptCopy {

std::optional<QString> placement(const RecordUnit &unit)
{
    if (unit.via == QStringLiteral("client"))
        return std::nullopt;
    if (unit.via == QStringLiteral("health"))
        return QStringLiteral("Checked in from Apple Health");
    if (unit.via == QStringLiteral("backfill"))
        return QStringLiteral("Placed by last edit");
    return QStringLiteral("Placed by your profile timezone");
}

} // namespace RecordReceiptCopy

} // namespace pacted
