// Daily notes: saving a day's note, the daily-note draft write, placing a
// daily draft, the service's canonical note of a day, and opening a day's note.

#include "Pacted/Store/MacStore.h"

#include "PactedKit/Document/PactedDocContentHTML.h"
#include "PactedKit/Repositories/NoteRepository.h"

#include <QtCore/QRegularExpression>

namespace pacted {

namespace {

const QString dailyRoute = QStringLiteral("/api/notes/daily");

QCoro::Task<bool> scopeHolds(QPointer<MacStore> store, MacAccountScope scope)
{
    co_return store && store->isScopeCurrent(scope);
}

// Whether the note holds any words.
bool noteTextIsBlank(const Note &note)
{
    if (note.docContent)
        return note.docContent->plainText().trimmed().isEmpty();
    if (note.content)
        return note.content->plainText().trimmed().isEmpty();
    static const QRegularExpression tags(QStringLiteral("<[^>]*>"));
    return !note.body || QString(*note.body).remove(tags).trimmed().isEmpty();
}

} // namespace

PendingWrite MacStore::dailyNoteDraftWrite(const Note &note, const MacAccountScope &scope, const QUuid &writeID) const
{
    const QString day = note.dailyKey.value_or(localDateKey(m_clock.now()));
    const nlohmann::json row = note.toJson();
    const auto content = row.find("content");
    nlohmann::json payload{{"p_candidate_id", rowID(note.id)},
                           {"p_daily_key", wire::toUtf8(day)},
                           {"p_body", wire::toUtf8(note.body.value_or(QString()))},
                           {"p_content", content == row.end() ? nlohmann::json(nullptr) : *content}};
    return PendingWrite::make(writeID, QStringLiteral("notes"), WriteOp::dailyNoteUpsert,
                              WriteMatch{{QStringLiteral("user_id"), wire::uuidText(scope.userID)},
                                         {QStringLiteral("daily_key"), day}},
                              std::nullopt, std::nullopt, std::move(payload), m_clock.now());
}

bool MacStore::saveNote(const QString &body, const PactedDocContent &document, const QUuid &noteID,
                        const QString &dailyKey, const MacAccountScope &scope, bool enqueue)
{
    if (!isScopeCurrent(scope))
        return false;
    const auto found = std::find_if(m_notes.begin(), m_notes.end(), [&](const Note &n) {
        return n.id == noteID && n.userId == scope.userID && n.dailyKey == dailyKey;
    });
    if (found == m_notes.end())
        return false;
    const size_t index = size_t(found - m_notes.begin());
    const auto cycle = [&](auto change) {
        change(m_notes[index]);
        noteCorpusDidChange();
    };
    cycle([&](Note &n) { n.body = body; });
    cycle([&](Note &n) { n.docContent = document; });
    cycle([&](Note &n) { n.structuralContentEmpty = isStructurallyEmpty(document); });
    cycle([&](Note &n) { n.content = NoteContent::fromDocument(document); });
    if (enqueue)
        queueWrite(dailyNoteDraftWrite(m_notes[index], scope, QUuid::createUuid()));
    schedulePersist();
    return true;
}

bool MacStore::mayApplyDailyDraft(const QUuid &draftID, const Note &note, const PactedDocContent &document) const
{
    if (draftID == note.id)
        return true;
    if (const auto settled = m_dailyDraftSettledRows.find(draftID); settled != m_dailyDraftSettledRows.end())
        return settled->second == note.id;
    return (note.docContent && *note.docContent == document) || noteTextIsBlank(note);
}

QCoro::Task<bool> MacStore::admitDailyDraft(QUuid draftID, Note note, PactedDocContent document, MacAccountScope scope)
{
    if (!isScopeCurrent(scope) || !mayApplyDailyDraft(draftID, note, document))
        co_return false;
    m_dailyDraftSettledRows.try_emplace(draftID, note.id);
    co_return true;
}

std::optional<Note> MacStore::applyDailyDraft(const QString &body, const PactedDocContent &document,
                                              const QString &dailyKey, const MacAccountScope &scope,
                                              const std::optional<QUuid> &draftID)
{
    if (!isScopeCurrent(scope))
        return std::nullopt;
    const auto found = std::find_if(m_notes.begin(), m_notes.end(), [&](const Note &n) {
        return n.dailyKey == dailyKey && n.userId == scope.userID;
    });
    if (found != m_notes.end()) {
        const Note day = *found;
        if (draftID) {
            if (!mayApplyDailyDraft(*draftID, day, document))
                return day;
            m_dailyDraftSettledRows.try_emplace(*draftID, day.id);
        }
        saveNote(body, document, day.id, dailyKey, scope, true);
        const auto now = std::find_if(m_notes.begin(), m_notes.end(), [&](const Note &n) { return n.id == day.id; });
        return now == m_notes.end() ? std::nullopt : std::optional<Note>(*now);
    }
    Note note;
    note.id = draftID.value_or(QUuid::createUuid());
    note.userId = scope.userID;
    note.body = body;
    note.dailyKey = dailyKey;
    note.source = QStringLiteral("manual");
    note.docContent = document;
    note.content = NoteContent::fromDocument(document);
    m_notes.insert(m_notes.begin(), note);
    noteCorpusDidChange();
    queueWrite(dailyNoteDraftWrite(note, scope, QUuid::createUuid()));
    schedulePersist();
    return note;
}

QCoro::Task<std::optional<Note>> MacStore::commitDailyDraft(QString body, PactedDocContent document,
                                                            std::optional<QString> dailyKey, MacAccountScope scope,
                                                            std::optional<QUuid> draftID)
{
    QPointer<MacStore> self(this);
    if (!isScopeCurrent(scope))
        co_return std::nullopt;
    const QString day = dailyKey.value_or(localDateKey(m_clock.now()));
    const auto byID = [this](const QUuid &id) -> std::optional<Note> {
        const auto it = std::find_if(m_notes.begin(), m_notes.end(), [&](const Note &n) { return n.id == id; });
        return it == m_notes.end() ? std::nullopt : std::optional<Note>(*it);
    };
    // Writes the draft into the day's note once it may take it.
    const auto saveInto = [&](const Note &target) -> std::optional<Note> {
        if (!isScopeCurrent(scope))
            return std::nullopt;
        saveNote(body, document, target.id, target.dailyKey.value_or(day), scope, true);
        return byID(target.id);
    };

    std::optional<Note> target;
    for (const Note &n : m_notes)
        if (n.dailyKey == day && n.userId == scope.userID) {
            target = n;
            break;
        }
    if (!target) {
        auto fetching = fetchCanonicalDailyNote(day, scope);
        const CanonicalDailyNoteResult canonical = co_await std::move(fetching);
        if (!self)
            co_return std::nullopt;
        if (canonical.kind == CanonicalDailyNoteKind::invalidated)
            co_return std::nullopt;
        if (canonical.kind == CanonicalDailyNoteKind::unavailable)
            co_return applyDailyDraft(body, document, day, scope, draftID);
        if (!isScopeCurrent(scope))
            co_return std::nullopt;
        if (!byID(canonical.note->id)) {
            m_notes.insert(m_notes.begin(), *canonical.note);
            noteCorpusDidChange();
        }
        schedulePersist();
        target = byID(canonical.note->id);
        if (!target)
            co_return std::nullopt;
    }
    if (!draftID)
        co_return saveInto(*target);
    auto admitting = admitDailyDraft(*draftID, *target, document, scope);
    const bool admitted = co_await std::move(admitting);
    if (!self)
        co_return std::nullopt;
    if (!admitted)
        co_return byID(target->id);
    co_return saveInto(*target);
}

QCoro::Task<bool> MacStore::resolveCanonicalDailyNote(QString dailyKey)
{
    QPointer<MacStore> self(this);
    const auto scope = accountScope();
    if (!scope)
        co_return false;
    const MacAccountScope held = *scope;
    // No other account's note of the day stays.
    std::erase_if(m_notes, [&](const Note &n) { return n.dailyKey == dailyKey && n.userId != held.userID; });
    noteCorpusDidChange();
    if (std::any_of(m_notes.begin(), m_notes.end(),
                    [&](const Note &n) { return n.userId == held.userID && n.dailyKey == dailyKey; }))
        co_return true;
    if (!dailyNoteFetch)
        dailyNoteFetch = [](MacAccountScope s, QString key) { return NoteRepository::fetchByDailyKey(s.userID, key); };
    auto fetching = dailyNoteFetch(held, dailyKey);
    const auto fetched = co_await std::move(fetching);
    if (!self || !isScopeCurrent(held) || !fetched)
        co_return false;
    if (!*fetched)
        co_return true;
    const Note &note = **fetched;
    if (note.userId != held.userID || note.dailyKey != dailyKey)
        co_return false;
    if (std::any_of(m_notes.begin(), m_notes.end(), [&](const Note &n) {
            return n.id == note.id && n.userId == held.userID && n.dailyKey == dailyKey;
        }))
        co_return true;
    std::erase_if(m_notes, [&](const Note &n) { return n.id == note.id; });
    noteCorpusDidChange();
    m_notes.insert(m_notes.begin(), note);
    noteCorpusDidChange();
    co_return true;
}

QCoro::Task<MacStore::CanonicalDailyNoteResult> MacStore::fetchCanonicalDailyNote(QString dailyKey,
                                                                                   MacAccountScope scope)
{
    using Kind = CanonicalDailyNoteKind;
    QPointer<MacStore> self(this);
    if (dailyNoteServerMaterializeOverride) {
        auto overriding = dailyNoteServerMaterializeOverride(dailyKey);
        const auto note = co_await std::move(overriding);
        if (!note || note->dailyKey != dailyKey)
            co_return CanonicalDailyNoteResult{Kind::unavailable, std::nullopt};
        if (!self || !isScopeCurrent(scope))
            co_return CanonicalDailyNoteResult{Kind::invalidated, std::nullopt};
        co_return CanonicalDailyNoteResult{Kind::note, note};
    }
    nlohmann::json body = nlohmann::json::object();
    if (dailyKey != localDateKey(m_clock.now()))
        body["dailyKey"] = wire::toUtf8(dailyKey);
    const CaptureAPIRequestLease lease(scope.userID, [self, scope] { return scopeHolds(self, scope); });
    const std::optional<double> defaultTimeout;
    auto posting = CaptureAPI::post(dailyRoute, body, defaultTimeout, lease);
    const auto answer = co_await std::move(posting);
    if (!answer)
        co_return CanonicalDailyNoteResult{Kind::unavailable, std::nullopt};
    const auto parsed = wire::parse(*answer);
    if (!parsed || !parsed->is_object() || !parsed->contains("note"))
        co_return CanonicalDailyNoteResult{Kind::unavailable, std::nullopt};
    auto note = Note::fromJson(parsed->at("note"));
    if (!note || note->dailyKey != dailyKey)
        co_return CanonicalDailyNoteResult{Kind::unavailable, std::nullopt};
    auto validating = lease.validate();
    if (const auto valid = co_await std::move(validating); !valid)
        co_return CanonicalDailyNoteResult{Kind::invalidated, std::nullopt};
    co_return CanonicalDailyNoteResult{Kind::note, *note};
}

QCoro::Task<std::optional<Note>> MacStore::createNote(QString dailyKey)
{
    QPointer<MacStore> self(this);
    const auto scope = accountScope();
    if (!scope)
        co_return std::nullopt;
    const MacAccountScope held = *scope;
    auto resolving = resolveCanonicalDailyNote(dailyKey);
    co_await std::move(resolving);
    if (!self || accountScope() != scope)
        co_return std::nullopt;
    for (const Note &n : m_notes)
        if (n.userId == held.userID && n.dailyKey == dailyKey)
            co_return n;
    PactedDocBlock paragraph(QStringLiteral("blk_") + QUuid::createUuid().toString(QUuid::WithoutBraces).toLower(),
                             QStringLiteral("paragraph"), PactedDocTextRuns{});
    const PactedDocContent document = PactedDocContent::fromBlocks({paragraph});
    const QString body = PactedDocContentHTML::html(document);
    const std::optional<QString> day = dailyKey;
    const std::optional<QUuid> noDraft;
    auto committing = commitDailyDraft(body, document, day, held, noDraft);
    co_return co_await std::move(committing);
}

} // namespace pacted
