#include "PactedKit/Storage/NoteContentChecks.h"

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
