#pragma once

// Groups of look-alike calendar entries judged by the on-device language
// model: one meeting shown twice (and which entry to keep) or different
// meetings. Without the model the caller's fallback decides. The records are
// also the body and answer of the service's POST "/api/calendar/dedupe".

#include "PactedKit/Support/Json.h"

#include <QtCore/QSet>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

namespace pacted {

struct CalendarDupEvent
{
    QString id;
    QString title;
    std::optional<QString> start;
    std::optional<QString> end;
    bool hasVideo = false;
    bool hasLocation = false;
    qint64 attendeeCount = 0;
    std::optional<QString> provider;
    std::optional<QString> calendar;

    PACTED_RECORD_CODING(CalendarDupEvent)
};
PACTED_RECORD_HASH(CalendarDupEvent)

struct CalendarDedupeGroup
{
    std::vector<CalendarDupEvent> events;
    // The ids sorted and joined with "|"; independent of the entries' order.
    QString signature() const;
    PACTED_RECORD_CODING(CalendarDedupeGroup)
};
PACTED_RECORD_HASH(CalendarDedupeGroup)

struct CalendarDedupeRequest
{
    std::vector<CalendarDedupeGroup> groups;
    PACTED_RECORD_CODING(CalendarDedupeRequest)
};
PACTED_RECORD_HASH(CalendarDedupeRequest)

struct CalendarDedupeDecision
{
    QString keepId;
    std::vector<QString> dropIds;
    PACTED_RECORD_CODING(CalendarDedupeDecision)
};
PACTED_RECORD_HASH(CalendarDedupeDecision)

struct CalendarDedupeResponse
{
    std::vector<CalendarDedupeDecision> decisions;
    PACTED_RECORD_CODING(CalendarDedupeResponse)
};
PACTED_RECORD_HASH(CalendarDedupeResponse)

// What the model fills for one group.
struct GeneratedDupDecision
{
    bool areDuplicates = false;
    qint64 keepIndex = 0; // 1-based; 0 when not duplicates
    bool operator==(const GeneratedDupDecision &) const = default;
};

// The on-device model as the judge uses it: availability and one structured
// answer per request (nothing when the request fails).
class DupDecisionModel
{
public:
    virtual ~DupDecisionModel() = default;
    virtual bool isAvailable() const = 0;
    virtual QCoro::Task<std::optional<GeneratedDupDecision>> respond(QString instructions, QString prompt) = 0;

    // The platform's model: unavailable on this system.
    static std::shared_ptr<DupDecisionModel> platform();
};

class CalendarDuplicateJudge
{
public:
    using Group = std::vector<CalendarDupEvent>;
    using Fallback = std::function<QCoro::Task<std::optional<std::vector<CalendarDedupeDecision>>>(std::vector<Group>)>;

    explicit CalendarDuplicateJudge(std::shared_ptr<DupDecisionModel> model = DupDecisionModel::platform());

    bool isAvailable() const;
    // The ids to drop. Groups of fewer than two entries are never judged; with
    // the model unavailable the fallback gets all candidate groups once.
    QCoro::Task<QSet<QString>> judge(std::vector<Group> groups, Fallback fallback);
    QCoro::Task<std::optional<CalendarDedupeDecision>> judgeGroup(Group group);

    static QString prompt(const Group &group);
    static QString instructions();
    // The decision an answer makes for a group; nothing for "not duplicates"
    // or an index that names no entry.
    static std::optional<CalendarDedupeDecision> decision(const Group &group, const GeneratedDupDecision &answer);

private:
    std::shared_ptr<DupDecisionModel> m_model;
};

} // namespace pacted
