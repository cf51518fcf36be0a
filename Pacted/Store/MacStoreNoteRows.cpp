// Note rows arrive light (without content) or whole: a light row is filled
// from the note document cache when that is safe, and a whole row never
// replaces held content with less while the note has work of its own.

#include "Pacted/Store/MacStore.h"

#include "PactedKit/Storage/NoteContentChecks.h"
#include "PactedKit/Storage/NoteDocumentCache.h"
#include "PactedKit/Storage/NoteLocalCustody.h"
#include "PactedKit/WriteQueue/NoteContentWrites.h"

namespace pacted {

bool MacStore::noteHasLoadedContent(const Note &note) const
{
    return note.body || note.content || note.docContent;
}

bool MacStore::noteHasUnsyncedWork(const QUuid &noteID) const
{
    return (m_noteCustody && m_noteCustody->holdsNote(noteID)) || hasNoteContentWrite(*m_queue, noteID);
}

bool MacStore::adoptCachedNoteDocument(const QUuid &noteID)
{
    if (m_noteCustody && (!m_noteCustody->isReplayIndexed() || m_noteCustody->holdsNote(noteID)))
        return false;
    const auto found = std::find_if(m_notes.begin(), m_notes.end(), [&](const Note &n) { return n.id == noteID; });
    if (found == m_notes.end() || noteHasLoadedContent(*found) || m_notesInDeleteHold.contains(noteID))
        return false;
    const auto cached = NoteDocumentCache::shared().cached(noteID);
    if (!cached || !NoteDocumentCache::isUsable(*cached, *found))
        return false;
    found->body = cached->body;
    found->content = cached->content;
    found->docContent = cached->docContent;
    found->structuralContentEmpty = cached->structuralContentEmpty;
    noteCorpusDidChange();
    return true;
}

Note MacStore::keepingHeldNoteContent(const Note &incoming) const
{
    if (isDocIRKind(incoming.importSourceKind) || noteHasUnsyncedWork(incoming.id))
        return incoming;
    const auto held = std::find_if(m_notes.begin(), m_notes.end(), [&](const Note &n) { return n.id == incoming.id; });
    if (held == m_notes.end())
        return incoming;
    Note kept = incoming;
    kept.body = held->body;
    kept.content = held->content;
    kept.docContent = held->docContent;
    return kept;
}

} // namespace pacted
