#pragma once

// Folds the copies of one meeting that arrive from several calendars (the
// service's own events, connected Google accounts, Apple Calendar) into one
// event before a day is shown. Provider events that share a meeting link or a
// title at the same day and start are clustered unless they are provably
// different events; each cluster keeps its most complete copy, filled from the
// others. The service's own events are never touched. Pure functions,
// deterministic for a given input order; the work grows with the number of
// events sharing a key, not with the square of the list.

#include "PactedKit/Records/Event.h"

#include <QtCore/QHash>
#include <QtCore/QSet>

namespace pacted::CalendarDedup {

// The source tag of the Apple Calendar copy of one of the app's own events.
inline const QString appleMirrorSourcePrefix = QStringLiteral("capture_apple_mirror:");

std::vector<Event> dedupe(const std::vector<Event> &events, const QHash<QString, int> &calendarRanks = {},
                          const QSet<QUuid> &tentativeIDs = {});
// "url:<link>|<day>|<start>" when the event has a meeting link, then
// "tt:<title>|<day>|<start>" when its title is not blank ("allday" stands for
// a missing start).
QStringList matchKeys(const Event &event);
// The meeting link lower-cased, its query and trailing slashes cut.
std::optional<QString> meetingLinkKey(const Event &event);
// 0...18: link or video 8, location 2, description 2, attendees up to 3, title
// length / 12 up to 3.
int completenessScore(const Event &event);
// Tie-break rank of a copy; lower wins.
int providerRank(const Event &event, const QHash<QString, int> &calendarRanks = {});
bool canMerge(const Event &a, const Event &b);
bool sameExternalID(const Event &a, const Event &b);
// The keeper with its missing fields taken from the other copy.
Event filled(const Event &keeper, const Event &other);
bool looksAlike(const Event &a, const Event &b);
QString titleWords(const QString &title);
// The incoming events that are not copies of existing Google events or Apple
// copies of the app's own events.
std::vector<Event> unseenEvents(const std::vector<Event> &incoming, const std::vector<Event> &existing);

} // namespace pacted::CalendarDedup
