#pragma once

#include "PactedKit/Support/Json.h"

#include <vector>

namespace pacted {

// The four answers to an invitation.
enum class RsvpStatus { accepted, tentative, declined, needsAction };

template <>
struct WireNames<RsvpStatus>
{
    static constexpr std::pair<RsvpStatus, const char *> names[] = {
        {RsvpStatus::accepted, "accepted"},
        {RsvpStatus::tentative, "tentative"},
        {RsvpStatus::declined, "declined"},
        {RsvpStatus::needsAction, "needsAction"},
    };
};

namespace Rsvp {
QString rawValue(RsvpStatus status);
QString displayLabel(RsvpStatus status);
const std::vector<RsvpStatus> &allCases();
std::optional<RsvpStatus> fromRawValue(const QString &text);
} // namespace Rsvp

inline size_t qHash(RsvpStatus status, size_t seed = 0) noexcept
{
    return qHash(Rsvp::rawValue(status), seed);
}

// One guest of an event with their own answer (raw text).
struct EventAttendee
{
    std::optional<QString> email;
    std::optional<QString> name;
    std::optional<QString> responseStatus;
    std::optional<bool> isSelf;
    std::optional<bool> isOrganizer;
    std::optional<bool> optional;

    // Identity in lists: the email, else the name, else a fresh random UUID.
    QString id() const;
    // The name, else the email, else "Guest".
    QString displayName() const;
    // The answer; needsAction for an absent or unknown text.
    RsvpStatus rsvp() const;

    PACTED_RECORD_CODING(EventAttendee)
};
PACTED_RECORD_HASH(EventAttendee)

struct EventOrganizer
{
    std::optional<QString> email;
    std::optional<QString> name;
    std::optional<bool> isSelf;

    // The name, else the email, else "Organizer".
    QString displayName() const;

    PACTED_RECORD_CODING(EventOrganizer)
};
PACTED_RECORD_HASH(EventOrganizer)

struct ConferenceDialIn
{
    std::optional<QString> label;
    QString number;
    std::optional<QString> pin;

    const QString &id() const { return number; }

    PACTED_RECORD_CODING(ConferenceDialIn)
};
PACTED_RECORD_HASH(ConferenceDialIn)

struct ConferenceInfo
{
    std::optional<QString> provider;
    std::optional<QString> joinUrl;
    std::optional<std::vector<ConferenceDialIn>> dialIns;
    std::optional<QString> pin;
    std::optional<QString> meetingId;

    std::vector<ConferenceDialIn> dials() const { return dialIns.value_or(std::vector<ConferenceDialIn>{}); }

    PACTED_RECORD_CODING(ConferenceInfo)
};
PACTED_RECORD_HASH(ConferenceInfo)

// One calendar event of the person: a row of the service's "events" table,
// or an event of the device's calendar store held beside them. `recurrence`
// is local only (a summary from the device calendar): never coded.
struct Event
{
    QUuid id;
    QUuid userId;
    QString title;
    std::optional<QString> area;
    QString date;
    std::optional<QString> startTime;
    std::optional<QString> endTime;
    std::optional<QString> location;
    std::optional<QString> description;
    bool video = false;
    std::optional<QString> videoUrl;
    QString source;
    std::optional<QUuid> goalId;
    std::optional<QString> provider;
    std::optional<QString> externalCalendarId;
    std::optional<QUuid> accountId;
    std::optional<QString> externalId;
    std::optional<std::vector<EventAttendee>> attendees;
    std::optional<EventOrganizer> organizer;
    std::optional<QString> selfResponseStatus;
    std::optional<QString> colorId;
    std::optional<QString> calendarColor;
    std::optional<ConferenceInfo> conference;
    std::optional<bool> allDay;
    std::optional<QString> recurrence;

    std::vector<EventAttendee> attendeeList() const
    {
        return attendees.value_or(std::vector<EventAttendee>{});
    }
    std::optional<RsvpStatus> selfRsvp() const;
    bool canRSVP() const;
    bool isEditable() const;
    bool isGoogle() const { return provider == QStringLiteral("google"); }
    bool isApple() const { return provider == QStringLiteral("apple"); }

    PACTED_RECORD_CODING(Event)
};
PACTED_RECORD_HASH(Event)

} // namespace pacted
