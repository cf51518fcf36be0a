#pragma once

// The days that have a daily note worth opening: the owner's own notes with a
// well-formed day key and some content, one note per day (the id whose upper
// case text sorts first, whatever the input order). Pure; runs off the GUI
// thread.

#include "PactedKit/Records/Note.h"

#include <QtCore/QSet>

#include <map>

namespace pacted::CalendarDailyNoteProjection {

std::map<QString, QUuid> notesByDay(const std::vector<Note> &notes, const QUuid &owner);
QSet<QString> dayKeys(const std::vector<Note> &notes, const QUuid &owner);
// "yyyy-MM-dd" in ASCII digits naming a real Gregorian date with a year above 0.
bool isValidDayKey(const QString &text);
// The note has a block that is not an empty paragraph, or says its structure
// is not empty.
bool holdsContent(const Note &note);

} // namespace pacted::CalendarDailyNoteProjection
