#pragma once

// The field rules of every Today record read from or built for the wire. Each
// rule returns the value when it passes and otherwise throws the one Today
// error with a fixed text that begins with the field's wire key. Strict Today
// decoders and the throwing constructors apply the same rules in the same
// order; structural JSON faults stay the JSON reader's own errors.

#include <QtCore/QByteArray>
#include <QtCore/QHash>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <algorithm>
#include <exception>
#include <optional>
#include <vector>

namespace pacted {

class TodayCodingError : public std::exception
{
public:
    explicit TodayCodingError(QString message);

    const QString &message() const { return m_message; }
    QString errorDescription() const { return m_message; }
    const char *what() const noexcept override { return m_utf8.constData(); }

    bool operator==(const TodayCodingError &other) const { return m_message == other.m_message; }

private:
    QString m_message;
    QByteArray m_utf8;
};

// The daily plan row's pointer to its Top 3 snapshot.
struct DailyPlanSnapshotPointer
{
    std::optional<QString> topThreeSnapshotId;
    QString generatedAt;

    bool operator==(const DailyPlanSnapshotPointer &) const = default;
};

namespace TodayModels {

inline constexpr qint64 positiveLimit = 1000000000;
inline constexpr qint64 nonNegativeLimit = 9007199254740991; // 2^53 - 1

// "2024-06-01T09:30:00Z" or with a fraction and an offset "+05:30", "+0530";
// the whole text must match (a trailing line break fails).
bool isUTCInstant(const QString &text);
// Non-empty, at most 64 UTF-16 units, and known to the time-zone database.
bool isIANATimeZone(const QString &text);
// "YYYY-MM-DD" of ASCII digits naming a real Gregorian date with a year >= 1.
bool isPlanDate(const QString &text);
// 36 characters in the groups 8-4-4-4-12 of hexadecimal digits, either case.
bool isUUID(const QString &text);

// Number of words: runs between Unicode white space, empty runs dropped.
int wordCount(const QString &text);

// Reads a daily plan row ("top_three_snapshot_id", "generated_at") into its
// snapshot pointer. JSON faults throw the JSON reader's errors.
DailyPlanSnapshotPointer readSnapshotPointerRow(const QByteArray &data);

} // namespace TodayModels

namespace TodayRules {

[[noreturn]] void fail(const QString &message);

const QString &requireNonEmpty(const QString &value, const QString &label);
const QString &requireUTF16Length(const QString &value, int min, int max, const QString &label);
const QString &requireUUID(const QString &value, const QString &label);
const QString &requireUTCInstant(const QString &value, const QString &label);
const QString &requireIANATimeZone(const QString &value, const QString &label);
const QString &requirePlanDate(const QString &value, const QString &label);
qint64 requirePositive(qint64 value, const QString &label);
qint64 requireNonNegative(qint64 value, const QString &label);
qint64 requireOrdinal(qint64 value, const QString &label);
const QString &requireShortTitle(const QString &value, const QString &label);
void requireAtMostFiveEntries(qsizetype count, const QString &label);
void requireAtMost(qsizetype count, qsizetype max, const QString &label);
const QStringList &requireEmbedKinds(const QStringList &kinds, const QString &label);
DailyPlanSnapshotPointer requireSnapshotPointer(const std::optional<QString> &topThreeSnapshotId,
                                                const QString &generatedAt);

// Entries carrying a `taskId`: at least one, at most five, no task twice.
template <class Entry>
const std::vector<Entry> &requireTaskEntries(const std::vector<Entry> &entries, const QString &label)
{
    if (entries.empty())
        fail(label + QStringLiteral(" must hold at least one entry"));
    requireAtMostFiveEntries(qsizetype(entries.size()), label);
    QSet<QString> seen;
    for (const Entry &entry : entries) {
        if (seen.contains(entry.taskId))
            fail(label + QStringLiteral(" must not name the same taskId twice"));
        seen.insert(entry.taskId);
    }
    return entries;
}

// Members with `taskId` and `minutes`: the lead once, no task twice, minutes
// summing to the total.
template <class Member>
const std::vector<Member> &requireMembersSumToTotal(const std::vector<Member> &members,
                                                    const QString &leadTaskId, qint64 totalMinutes,
                                                    const QString &label)
{
    requireAtMostFiveEntries(qsizetype(members.size()), label);
    const bool hasLead = std::any_of(members.begin(), members.end(),
                                     [&](const Member &m) { return m.taskId == leadTaskId; });
    if (!hasLead)
        fail(label + QStringLiteral(" must include exactly one entry for this priority's own leadTaskId"));
    QSet<QString> seen;
    qint64 sum = 0;
    for (const Member &member : members) {
        if (seen.contains(member.taskId))
            fail(label + QStringLiteral(" must not name the same taskId twice"));
        seen.insert(member.taskId);
        if (__builtin_add_overflow(sum, qint64(member.minutes), &sum))
            fail(label + QStringLiteral(" minutes overflow while summing toward totalMinutes"));
    }
    if (sum != totalMinutes)
        fail(label + QStringLiteral(" minutes (") + QString::number(sum)
             + QStringLiteral(") must sum to totalMinutes (") + QString::number(totalMinutes)
             + QStringLiteral(")"));
    return members;
}

// Sessions with `id`, `leadTaskId` and optional `memberTaskId`.
template <class Session, class Member>
const std::vector<Session> &requireSessionsOfPriority(const std::vector<Session> &sessions,
                                                      const QString &leadTaskId,
                                                      const std::vector<Member> &members)
{
    for (const Session &session : sessions) {
        if (session.leadTaskId != leadTaskId)
            fail(QStringLiteral("session ") + session.id + QStringLiteral(" leadTaskId (")
                 + session.leadTaskId + QStringLiteral(") must match this priority's leadTaskId (")
                 + leadTaskId + QStringLiteral(")"));
        if (session.memberTaskId) {
            const bool known = std::any_of(members.begin(), members.end(), [&](const Member &m) {
                return m.taskId == *session.memberTaskId;
            });
            if (!known)
                fail(QStringLiteral("session ") + session.id + QStringLiteral(" memberTaskId (")
                     + *session.memberTaskId
                     + QStringLiteral(") must name one of this priority's own members"));
        }
    }
    return sessions;
}

template <class Allocation, class Member>
const std::vector<Allocation> &requireAllocationsMatchMembers(const std::vector<Allocation> &allocations,
                                                              const std::vector<Member> &members,
                                                              const QString &label)
{
    requireTaskEntries(allocations, label);
    QHash<QString, qint64> minutesByTask;
    for (const Allocation &a : allocations)
        minutesByTask.insert(a.taskId, qint64(a.minutes));
    QSet<QString> memberIDs;
    for (const Member &m : members)
        memberIDs.insert(m.taskId);
    if (QSet<QString>(minutesByTask.keyBegin(), minutesByTask.keyEnd()) != memberIDs)
        fail(label + QStringLiteral(" must map exactly one-to-one to members by taskId, with each "
                                    "allocation's minutes matching its member's own minutes"));
    for (const Member &m : members) {
        if (minutesByTask.value(m.taskId) != qint64(m.minutes))
            fail(label + QStringLiteral(" entry for taskId (") + m.taskId
                 + QStringLiteral(") must have minutes (") + QString::number(qint64(m.minutes))
                 + QStringLiteral(") matching its member's own minutes"));
    }
    return allocations;
}

// Priorities with `leadTaskId` and a 1-based position read by `position`.
template <class Priority, class Position>
const std::vector<Priority> &requireDistinctLeadsInOrder(const std::vector<Priority> &priorities,
                                                         Position position,
                                                         const QString &positionLabel,
                                                         const QString &label)
{
    QSet<QString> leads;
    for (const Priority &p : priorities)
        leads.insert(p.leadTaskId);
    if (leads.size() != qsizetype(priorities.size()))
        fail(label + QStringLiteral(" must not name the same leadTaskId twice"));
    for (std::size_t i = 0; i < priorities.size(); ++i) {
        if (qint64(position(priorities[i])) != qint64(i + 1))
            fail(QStringLiteral("each ") + label + QStringLiteral(" entry's ") + positionLabel
                 + QStringLiteral(" must equal its own 1-based position in the array, with no gap "
                                  "or reversal"));
    }
    return priorities;
}

} // namespace TodayRules

} // namespace pacted
