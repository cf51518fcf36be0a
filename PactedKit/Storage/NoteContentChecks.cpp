#include "PactedKit/Storage/NoteContentChecks.h"

#include "PactedKit/WriteQueue/WriteQueue.h"
#include "PactedKit/WriteQueue/WriteRecords.h"

namespace pacted {

NoteEditorMountPolicy::NoteEditorMountPolicy(const std::optional<QString> &body,
                                             const std::optional<PactedDocContent> &docContent)
{
    if (!docContent && body && !body->isEmpty()) {
        kase = Case::legacyBodyReadOnly;
        this->body = *body;
    }
}

NoteImportMountPolicy::NoteImportMountPolicy(const std::optional<QString> &importSourceKind,
                                             const std::optional<QString> &body,
                                             const std::optional<PactedDocContent> &docContent)
{
    if (isDocIRKind(importSourceKind)) {
        kase = Case::importSnapshotReadOnly;
        return;
    }
    const NoteEditorMountPolicy editor(body, docContent);
    if (editor.kase == NoteEditorMountPolicy::Case::legacyBodyReadOnly) {
        kase = Case::legacyBodyReadOnly;
        this->body = editor.body;
    }
}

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

bool NotesStructuralEmptiness::blockIsEmpty(const PactedDocBlock &block)
{
    if (PactedDocBlockTypes::fromName(block.type) != PactedDocBlockType::paragraph)
        return false;
    if (block.children && !block.children->empty())
        return false;
    QString text;
    if (block.text) {
        for (const auto &run : *block.text)
            text += run.t;
    } else {
        text = block.raw.value_or(QString());
    }
    return text.trimmed().isEmpty();
}

bool NotesStructuralEmptiness::noteIsEmpty(const Note &note)
{
    if (!note.dailyKey)
        return false;
    if (note.title && !note.title->trimmed().isEmpty())
        return false;
    if (note.docContent) {
        for (const auto &block : note.docContent->doc.blocks) {
            if (!blockIsEmpty(block))
                return false;
        }
        return note.structuralContentEmpty.value_or(true);
    }
    return note.structuralContentEmpty.value_or(false);
}

} // namespace pacted
