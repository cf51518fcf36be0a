#pragma once

#include "PactedKit/Document/PactedDocContent.h"
#include "PactedKit/Records/Note.h"

#include <QtCore/QString>
#include <QtCore/QUuid>

#include <optional>

namespace pacted {

struct PendingWrite;
class WriteQueue;

// How the note editor shows a note: editable, or read-only from its legacy HTML body.
struct NoteEditorMountPolicy {
    enum class Case { legacyBodyReadOnly, editable };
    Case kase = Case::editable;
    QString body; // legacyBodyReadOnly only

    // Document content: editable; else a non-empty body (any character counts): read-only
    // with that body; else editable.
    NoteEditorMountPolicy(const std::optional<QString> &body, const std::optional<PactedDocContent> &docContent);
    NoteEditorMountPolicy(Case c, QString b = {}) : kase(c), body(std::move(b)) {}
    bool operator==(const NoteEditorMountPolicy &o) const
    {
        return kase == o.kase && (kase == Case::editable || body == o.body);
    }
};

// The editor mount of a note that may be a read-only import snapshot ("docir").
struct NoteImportMountPolicy {
    enum class Case { legacyBodyReadOnly, editable, importSnapshotReadOnly };
    Case kase = Case::editable;
    QString body;

    NoteImportMountPolicy(const std::optional<QString> &importSourceKind, const std::optional<QString> &body,
                          const std::optional<PactedDocContent> &docContent);
    NoteImportMountPolicy(Case c, QString b = {}) : kase(c), body(std::move(b)) {}
    bool operator==(const NoteImportMountPolicy &o) const
    {
        return kase == o.kase && (kase != Case::legacyBodyReadOnly || body == o.body);
    }
};

inline const QString docIRImportKind = QStringLiteral("docir");
inline bool isDocIRKind(const std::optional<QString> &kind) { return kind && *kind == docIRImportKind; }
inline bool formatIsNotDocIR(const std::optional<QString> &kind) { return !isDocIRKind(kind); }

// The payload keys that make a write to "notes" a write of the note's words.
const QStringList &noteContentPayloadKeys();

// A write to "notes" whose match "id" is the note's upper-case id and whose payload holds one
// of the words keys.
bool isNoteContentWrite(const PendingWrite &write, const QUuid &noteID);
// Whether the queue (pending, then the writes of its rejected list) holds such a write.
bool hasNoteContentWrite(const WriteQueue &queue, const QUuid &noteID);
// Discards the note's words writes, pending and rejected.
void discardNoteContentWrites(WriteQueue &queue, const QUuid &noteID);

// Structural emptiness of daily notes and of single blocks.
namespace NotesStructuralEmptiness {
// A paragraph without children whose text (its runs joined, else its raw text) is blank.
bool blockIsEmpty(const PactedDocBlock &block);
bool noteIsEmpty(const Note &note);
} // namespace NotesStructuralEmptiness

} // namespace pacted
