#pragma once

// The record in words: number and date wording, the week's headline, the
// method paragraph, and up to three insights about the last days.

#include "PactedKit/Tasks/RecordLedger.h"

#include <QtCore/QLocale>
#include <QtCore/QSet>
#include <QtCore/QTimeZone>

namespace pacted {

struct Goal;

enum class RecordPhrasing { countUnderOne, peopleEvenUnderOne };

namespace RecordWording {
// One decimal, halves away from zero.
double rounded(double x);
// Always one decimal: 2 gives "2.0".
QString decimal(double x);
// "2" for a whole rounded value, else "1.5".
QString peopleCount(double x);
QString peopleNoun(double x);
// Weekday name of a date, read at GMT, in the locale.
QString weekdayName(const QDateTime &date, const QLocale &locale = QLocale());
// A day key written with a localized template at GMT; unreadable keys are
// returned unchanged.
QString format(const QString &dayKey, const QString &dateTemplate,
               const QLocale &locale = QLocale());
} // namespace RecordWording

struct RecordTextRun
{
    enum class Role { copy, numeral };
    QString text;
    Role role = Role::copy;
    bool operator==(const RecordTextRun &) const = default;
};
using RecordSentence = std::vector<RecordTextRun>;

namespace RecordHeadline {
inline const QString empty =
    QStringLiteral("Keep one promise today. The record builds from there.");
std::vector<RecordSentence> sentences(const RecordWindow &window, RecordPhrasing phrasing);
RecordSentence countRuns(const RecordWindow &window, RecordPhrasing phrasing);
QString countText(const RecordWindow &window, RecordPhrasing phrasing);
std::optional<QString> peopleText(const RecordWindow &window, RecordPhrasing phrasing);
} // namespace RecordHeadline

namespace RecordMethodCopy {
inline const QString text = QStringLiteral(
    "Pacted counts what you meant to do and did: habits pacted, tasks done, focus finished. One "
    "person's day, for this number, is five pacted things \u00B7 a convention we publish, not a "
    "law. Your week divided by that is your number. Anything a connection or an agent marks done "
    "counts only after you accept it. A count, not a score.");
} // namespace RecordMethodCopy

struct RecordInsight
{
    QString id;
    QString text;
    QString dayKey;
    bool operator==(const RecordInsight &) const = default;
};

namespace RecordInsights {
// At most three insights. `habitLabels` maps habit ids to their names;
// `goalIDs` are the person's goals (all goals count when empty). The hour
// rule reads moments in `localZone`.
std::vector<RecordInsight> make(const RecordLedger &ledger, const QString &todayKey,
                                const QHash<QUuid, QString> &habitLabels,
                                const QSet<QUuid> &goalIDs,
                                const QTimeZone &localZone = QTimeZone::systemTimeZone(),
                                const QLocale &locale = QLocale());
std::vector<RecordInsight> make(const RecordLedger &ledger, const QString &todayKey,
                                const QHash<QUuid, QString> &habitLabels,
                                const std::vector<Goal> &goals,
                                const QTimeZone &localZone = QTimeZone::systemTimeZone(),
                                const QLocale &locale = QLocale());
// "3 am" ... "noon" ... "midnight".
QString hourLabel(int hour);
} // namespace RecordInsights

} // namespace pacted
