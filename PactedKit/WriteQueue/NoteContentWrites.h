#pragma once

#include <QtCore/QStringList>
#include <QtCore/QUuid>

namespace pacted {

struct PendingWrite;
class WriteQueue;

// Queued writes of a note's words: what the note editor asks before it hands a
// note's content over, and what it drops when the person throws a draft away.
// The payload keys that make a write to "notes" a write of the note's words.
const QStringList &noteContentPayloadKeys();

// A write to "notes" whose match "id" is the note's upper-case id and whose payload holds one
// of the words keys.
bool isNoteContentWrite(const PendingWrite &write, const QUuid &noteID);
// Whether the queue (pending, then the writes of its rejected list) holds such a write.
bool hasNoteContentWrite(const WriteQueue &queue, const QUuid &noteID);
// Discards the note's words writes, pending and rejected.
void discardNoteContentWrites(WriteQueue &queue, const QUuid &noteID);

} // namespace pacted
