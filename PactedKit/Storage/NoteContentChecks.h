#pragma once

#include "PactedKit/Records/PactedDocContent.h"
#include "PactedKit/Records/Note.h"

#include <QtCore/QString>
#include <QtCore/QUuid>

#include <optional>

namespace pacted {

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

// Structural emptiness of daily notes and of single blocks.
namespace NotesStructuralEmptiness {
// A paragraph without children whose text (its runs joined, else its raw text) is blank.
bool blockIsEmpty(const PactedDocBlock &block);
bool noteIsEmpty(const Note &note);
} // namespace NotesStructuralEmptiness

} // namespace pacted
