#include "PactedKit/Records/Event.h"

namespace pacted {

namespace {

const auto &attendeeFields()
{
    using T = EventAttendee;
    static const auto table = std::tuple{
        field("email", &T::email, Rule::Optional),
        field("name", &T::name, Rule::Optional),
        field("responseStatus", &T::responseStatus, Rule::Optional),
        field("self", &T::isSelf, Rule::Optional),
        field("organizer", &T::isOrganizer, Rule::Optional),
        field("optional", &T::optional, Rule::Optional),
    };
    return table;
}

const auto &organizerFields()
{
    using T = EventOrganizer;
    static const auto table = std::tuple{
        field("email", &T::email, Rule::Optional),
        field("name", &T::name, Rule::Optional),
        field("self", &T::isSelf, Rule::Optional),
    };
    return table;
}

const auto &dialInFields()
{
    using T = ConferenceDialIn;
    static const auto table = std::tuple{
        field("label", &T::label, Rule::Optional),
        field("number", &T::number, Rule::Required),
        field("pin", &T::pin, Rule::Optional),
    };
    return table;
}

const auto &conferenceFields()
{
    using T = ConferenceInfo;
    static const auto table = std::tuple{
        field("provider", &T::provider, Rule::Optional),
        field("joinUrl", &T::joinUrl, Rule::Optional),
        field("dialIns", &T::dialIns, Rule::Optional),
        field("pin", &T::pin, Rule::Optional),
        field("meetingId", &T::meetingId, Rule::Optional),
    };
    return table;
}

// Wire-key order: "video", "source", "video_url".
const auto &eventFields()
{
    using T = Event;
    static const auto table = std::tuple{
        field("id", &T::id, Rule::Required),
        field("user_id", &T::userId, Rule::Required),
        field("title", &T::title, Rule::Required),
        field("area", &T::area, Rule::Optional),
        field("date", &T::date, Rule::Required),
        field("start_time", &T::startTime, Rule::Optional),
        field("end_time", &T::endTime, Rule::Optional),
        field("location", &T::location, Rule::Optional),
        field("description", &T::description, Rule::Optional),
        field("video", &T::video, Rule::Required),
        field("source", &T::source, Rule::Required),
        field("video_url", &T::videoUrl, Rule::Optional),
        field("goal_id", &T::goalId, Rule::Optional),
        field("provider", &T::provider, Rule::Optional),
        field("external_calendar_id", &T::externalCalendarId, Rule::Optional),
        field("account_id", &T::accountId, Rule::Optional),
        field("external_id", &T::externalId, Rule::Optional),
        field("attendees", &T::attendees, Rule::Optional),
        field("organizer", &T::organizer, Rule::Optional),
        field("self_response_status", &T::selfResponseStatus, Rule::Optional),
        field("color_id", &T::colorId, Rule::Optional),
        field("calendar_color", &T::calendarColor, Rule::Optional),
        field("conference", &T::conference, Rule::Optional),
        field("all_day", &T::allDay, Rule::Optional),
        localField(&T::recurrence),
    };
    return table;
}

} // namespace

PACTED_DEFINE_RECORD_CODING(EventAttendee, attendeeFields)
PACTED_DEFINE_RECORD_CODING(EventOrganizer, organizerFields)
PACTED_DEFINE_RECORD_CODING(ConferenceDialIn, dialInFields)
PACTED_DEFINE_RECORD_CODING(ConferenceInfo, conferenceFields)
PACTED_DEFINE_RECORD_CODING(Event, eventFields)

QString Rsvp::rawValue(RsvpStatus status)
{
    return enumToWire(status);
}

QString Rsvp::displayLabel(RsvpStatus status)
{
    switch (status) {
    case RsvpStatus::accepted:
        return QStringLiteral("Accepted");
    case RsvpStatus::tentative:
        return QStringLiteral("Tentative");
    case RsvpStatus::declined:
        return QStringLiteral("Declined");
    case RsvpStatus::needsAction:
        return QStringLiteral("Awaiting reply");
    }
    return {};
}

const std::vector<RsvpStatus> &Rsvp::allCases()
{
    static const std::vector<RsvpStatus> cases{RsvpStatus::accepted, RsvpStatus::tentative,
                                               RsvpStatus::declined, RsvpStatus::needsAction};
    return cases;
}

std::optional<RsvpStatus> Rsvp::fromRawValue(const QString &text)
{
    return enumFromWire<RsvpStatus>(text);
}

QString EventAttendee::id() const
{
    if (email)
        return *email;
    if (name)
        return *name;
    return wire::uuidText(QUuid::createUuid());
}

QString EventAttendee::displayName() const
{
    if (name)
        return *name;
    if (email)
        return *email;
    return QStringLiteral("Guest");
}

RsvpStatus EventAttendee::rsvp() const
{
    return Rsvp::fromRawValue(responseStatus.value_or(QString())).value_or(RsvpStatus::needsAction);
}

QString EventOrganizer::displayName() const
{
    if (name)
        return *name;
    if (email)
        return *email;
    return QStringLiteral("Organizer");
}

std::optional<RsvpStatus> Event::selfRsvp() const
{
    if (!selfResponseStatus)
        return std::nullopt;
    return Rsvp::fromRawValue(*selfResponseStatus);
}

bool Event::canRSVP() const
{
    if (!isGoogle())
        return false;
    if (selfResponseStatus)
        return true;
    for (const auto &attendee : attendeeList()) {
        if (attendee.isSelf == true)
            return true;
    }
    return false;
}

bool Event::isEditable() const
{
    return !provider || *provider == QLatin1String("google") || *provider == QLatin1String("apple")
           || *provider == QLatin1String("pacted");
}

} // namespace pacted
