// Note mutations: a whole document written into a note, and deleting a note
// with a few seconds to take it back.

#include "Pacted/Store/MacStore.h"

#include "PactedKit/Document/PactedDocContentHTML.h"
#include "PactedKit/Storage/NoteContentChecks.h"
#include "PactedKit/WriteQueue/NoteContentWrites.h"

namespace pacted {

namespace {

const QString notesTable = QStringLiteral("notes");

// A paragraph without children whose text is only whitespace.
bool isBlankRootBlock(const PactedDocBlock &block)
{
    return block.type == QLatin1String("paragraph") && block.plainText().trimmed().isEmpty()
        && (!block.children || block.children->empty());
}

WriteMatch noteMatch(const QUuid &id)
{
    return WriteMatch{{QStringLiteral("id"), wire::uuidText(id)}};
}

} // namespace

bool isStructurallyEmpty(const PactedDocContent &document)
{
    return std::all_of(document.doc.blocks.begin(), document.doc.blocks.end(), isBlankRootBlock);
}

bool MacStore::updateNote(const QUuid &noteID, const PactedDocContent &document, const QString &bodyHTML,
                          const std::optional<QString> &context, const MacAccountScope &scope, bool queueWrite)
{
    if (!isScopeCurrent(scope))
        return false;
    const auto found = std::find_if(m_notes.begin(), m_notes.end(),
                                    [&](const Note &n) { return n.id == noteID && n.userId == scope.userID; });
    if (found == m_notes.end())
        return false;
    const size_t index = size_t(found - m_notes.begin());
    if (isDocIRKind(found->importSourceKind)) {
        if (syncNoteDocument)
            syncNoteDocument(noteID, document, std::nullopt);
        discardNoteContentWrites(*m_queue, noteID);
        return false;
    }
    const auto cycle = [&](auto change) {
        change(m_notes[index]);
        noteCorpusDidChange();
    };
    const bool empty = isStructurallyEmpty(document);
    cycle([&](Note &n) { n.docContent = document; });
    cycle([&](Note &n) { n.structuralContentEmpty = empty; });
    cycle([&](Note &n) { n.content = NoteContent::fromDocument(document); });
    cycle([&](Note &n) { n.body = bodyHTML; });
    if (context)
        cycle([&](Note &n) { n.context = context; });
    if (queueWrite) {
        const nlohmann::json row = m_notes[index].toJson();
        nlohmann::json payload = context ? rowKeeping(row, {"content", "body", "context"})
                                         : rowKeeping(row, {"content", "body"});
        // A cleared column is sent as null, never left out.
        for (const char *key : {"content", "body"})
            if (!payload.contains(key))
                payload[key] = nullptr;
        this->queueWrite(makeWrite(notesTable, WriteOp::update,
                                   WriteMatch{{QStringLiteral("id"), wire::uuidText(noteID)}}, std::move(payload)));
    }
    schedulePersist();
    return true;
}

void MacStore::deleteNote(const QUuid &noteID, std::function<void()> afterUndo)
{
    const auto found = std::find_if(m_notes.begin(), m_notes.end(), [&](const Note &n) { return n.id == noteID; });
    if (found == m_notes.end())
        return;
    const Note saved = *found;
    const size_t savedIndex = size_t(found - m_notes.begin());
    const auto scope = accountScope();

    QSet<QUuid> children;
    std::vector<Note> remaining;
    remaining.reserve(m_notes.size());
    for (const Note &n : m_notes) {
        if (n.id == noteID)
            continue;
        Note kept = n;
        if (kept.parentNoteId == noteID) {
            children.insert(kept.id);
            kept.parentNoteId.reset();
        }
        remaining.push_back(std::move(kept));
    }
    setNotes(remaining);
    m_notesInDeleteHold.insert(noteID);
    schedulePersist();

    const PendingWrite write =
        makeWrite(notesTable, WriteOp::remove, WriteMatch{{QStringLiteral("id"), wire::uuidText(noteID)}}, std::nullopt);
    QPointer<MacStore> self(this);
    AsyncConfirm confirm = [self, noteID, scope]() -> QCoro::Task<bool> {
        return [](QPointer<MacStore> store, QUuid id, std::optional<MacAccountScope> held) -> QCoro::Task<bool> {
            if (!store)
                co_return false;
            store->m_notesInDeleteHold.remove(id);
            store->m_notesAwaitingRowCreate.remove(id);
            if (std::any_of(store->m_notes.begin(), store->m_notes.end(), [&](const Note &n) { return n.id == id; })) {
                std::erase_if(store->m_notes, [&](const Note &n) { return n.id == id; });
                store->noteCorpusDidChange();
                store->schedulePersist();
            }
            if (!held)
                co_return true;
            co_return store->isScopeCurrent(*held);
        }(self, noteID, scope);
    };
    AsyncAfter after = []() -> QCoro::Task<void> { co_return; };
    auto undo = [self, noteID, scope, saved, savedIndex, children, afterUndo] {
        if (self)
            self->m_notesInDeleteHold.remove(noteID);
        if (!self || !scope || !self->isScopeCurrent(*scope))
            return;
        std::vector<Note> notes = self->m_notes;
        if (std::none_of(notes.begin(), notes.end(), [&](const Note &n) { return n.id == noteID; }))
            notes.insert(notes.begin() + qsizetype(std::min(savedIndex, notes.size())), saved);
        for (Note &n : notes)
            if (children.contains(n.id) && !n.parentNoteId)
                n.parentNoteId = noteID;
        self->setNotes(notes);
        self->schedulePersist();
        if (afterUndo)
            afterUndo();
    };
    holdDeletionForUndo(QStringLiteral("Note deleted."), write, std::move(confirm), std::move(after), std::move(undo));
}

void MacStore::setNoteContent(const QUuid &noteID, const NoteContent &content, const QString &bodyHTML,
                              const std::optional<QString> &context)
{
    const auto found = std::find_if(m_notes.begin(), m_notes.end(), [&](const Note &n) { return n.id == noteID; });
    if (found == m_notes.end())
        return;
    const size_t index = size_t(found - m_notes.begin());
    if (isDocIRKind(found->importSourceKind)) {
        if (syncNoteDocument)
            syncNoteDocument(noteID, PactedDocContent::fromLegacy(content), std::nullopt);
        discardNoteContentWrites(*m_queue, noteID);
        return;
    }
    Note updated = *found;
    updated.content = content;
    updated.docContent = PactedDocContent::fromLegacy(content);
    updated.structuralContentEmpty = isStructurallyEmpty(*updated.docContent);
    updated.body = bodyHTML;
    if (context)
        updated.context = context;
    auto row = encodeRowObject(updated);
    if (!row) {
        refuseUnencodable(QStringLiteral("a note"), row.error());
        return;
    }
    const auto cycle = [&](auto change) {
        change(m_notes[index]);
        noteCorpusDidChange();
    };
    cycle([&](Note &n) { n.content = updated.content; });
    cycle([&](Note &n) { n.docContent = updated.docContent; });
    cycle([&](Note &n) { n.structuralContentEmpty = updated.structuralContentEmpty; });
    cycle([&](Note &n) { n.body = updated.body; });
    if (context)
        cycle([&](Note &n) { n.context = context; });
    queueWrite(makeWrite(notesTable, WriteOp::update, noteMatch(noteID), std::move(*row)));
    schedulePersist();
}

void MacStore::setNoteTitle(const QUuid &noteID, const std::optional<QString> &title)
{
    const auto found = std::find_if(m_notes.begin(), m_notes.end(), [&](const Note &n) { return n.id == noteID; });
    if (found == m_notes.end())
        return;
    if (isDocIRKind(found->importSourceKind)) {
        if (syncNoteDocument)
            syncNoteDocument(noteID, std::nullopt, title);
        discardNoteContentWrites(*m_queue, noteID);
        return;
    }
    const std::optional<QString> stored = title && !title->trimmed().isEmpty() ? title : std::nullopt;
    found->title = stored;
    noteCorpusDidChange();
    queueWrite(makeWrite(notesTable, WriteOp::update, noteMatch(noteID), nlohmann::json{{"title", rowText(stored)}}));
    schedulePersist();
}

} // namespace pacted
