#include "PactedKit/WriteQueue/NoteContentWrites.h"

#include "PactedKit/WriteQueue/WriteQueue.h"
#include "PactedKit/WriteQueue/WriteRecords.h"

namespace pacted {

const QStringList &noteContentPayloadKeys()
{
    static const QStringList keys{QStringLiteral("title"), QStringLiteral("content"), QStringLiteral("body"),
                                  QStringLiteral("context")};
    return keys;
}

bool isNoteContentWrite(const PendingWrite &write, const QUuid &noteID)
{
    if (write.table != QLatin1String("notes") || !write.match || !write.payload || !write.payload->is_object())
        return false;
    const auto id = write.match->find(QStringLiteral("id"));
    if (id == write.match->end() || id->second != noteID.toString(QUuid::WithoutBraces).toUpper())
        return false;
    for (const QString &key : noteContentPayloadKeys()) {
        if (write.payload->contains(key.toStdString()))
            return true;
    }
    return false;
}

bool hasNoteContentWrite(const WriteQueue &queue, const QUuid &noteID)
{
    for (const auto &w : queue.pending()) {
        if (isNoteContentWrite(w, noteID))
            return true;
    }
    for (const auto &r : queue.rejected()) {
        if (isNoteContentWrite(r.write, noteID))
            return true;
    }
    return false;
}

void discardNoteContentWrites(WriteQueue &queue, const QUuid &noteID)
{
    queue.discardWrites([noteID](const PendingWrite &w) { return isNoteContentWrite(w, noteID); });
    QList<QUuid> rejected;
    for (const auto &r : queue.rejected()) {
        if (isNoteContentWrite(r.write, noteID))
            rejected << r.write.id;
    }
    for (const QUuid &id : rejected)
        queue.dismissRejected(id);
}

} // namespace pacted
