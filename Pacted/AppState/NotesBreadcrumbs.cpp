#include "Pacted/AppState/NotesBreadcrumbs.h"

#include "PactedKit/Document/NoteLinks.h"

#include <QtCore/QHash>
#include <QtCore/QSet>

#include <algorithm>

namespace pacted::NotesBreadcrumbs {

namespace {

bool archived(const Folder &f) { return f.archivedAt.has_value(); }

// The folders that are not archived, the first of each id.
QList<Folder> liveFolders(const QList<Folder> &folders)
{
    QList<Folder> out;
    QSet<QUuid> seen;
    for (const Folder &f : folders) {
        if (archived(f) || seen.contains(f.id))
            continue;
        seen.insert(f.id);
        out << f;
    }
    return out;
}

const MacNotesBreadcrumbSegment root{QStringLiteral("all"), QStringLiteral("Notes"), QStringLiteral("all")};

} // namespace

QString folderRaw(const QUuid &id) { return QStringLiteral("folder:") + id.toString(QUuid::WithoutBraces).toLower(); }

QList<MacNotesBreadcrumbSegment> segments(const std::optional<QUuid> &folderID, const std::optional<QString> &areaName,
                                          bool isDaily, const QList<Folder> &folders, const std::optional<QString> &tag,
                                          const AreaList &areas)
{
    QList<MacNotesBreadcrumbSegment> out{root};
    if (isDaily) {
        out << MacNotesBreadcrumbSegment{QStringLiteral("daily"), QStringLiteral("Daily Notes"), QStringLiteral("daily")};
        return out;
    }
    if (!folderID) {
        const QString area = areaName ? areaName->trimmed() : QString();
        if (!area.isEmpty()) {
            const QString raw = QStringLiteral("area:") + area;
            out << MacNotesBreadcrumbSegment{raw, AreaCatalog::label(area, areas), raw};
        } else if (tag && !tag->isEmpty()) {
            const QString raw = QStringLiteral("tag:") + *tag;
            out << MacNotesBreadcrumbSegment{raw, QStringLiteral("#") + *tag, raw};
        }
        return out;
    }
    const QList<Folder> live = liveFolders(folders);
    QHash<QUuid, const Folder *> byID;
    for (const Folder &f : live)
        byID.insert(f.id, &f);
    QList<const Folder *> chain;
    QSet<QUuid> visited;
    std::optional<QUuid> next = folderID;
    // A cycle in the parents ends the walk where it repeats.
    while (next && !visited.contains(*next)) {
        visited.insert(*next);
        const Folder *folder = byID.value(*next);
        if (!folder)
            break;
        chain.prepend(folder);
        next = folder->parentId;
    }
    for (const Folder *f : chain)
        out << MacNotesBreadcrumbSegment{folderRaw(f->id), f->name, folderRaw(f->id)};
    return out;
}

QList<MacNotesBreadcrumbMenuItem> folderMenuItems(const std::optional<QUuid> &parentID, const QList<Folder> &folders,
                                                  const std::optional<QString> &currentRaw)
{
    const QList<Folder> live = liveFolders(folders);
    QSet<QUuid> known;
    for (const Folder &f : live)
        known.insert(f.id);
    QList<Folder> siblings;
    for (const Folder &f : live) {
        // An orphan, or a child of an archived folder, counts as top level.
        const std::optional<QUuid> parent = f.parentId && known.contains(*f.parentId) ? f.parentId : std::nullopt;
        if (parent == parentID && f.id != parentID)
            siblings << f;
    }
    std::stable_sort(siblings.begin(), siblings.end(), [](const Folder &a, const Folder &b) {
        if (a.position != b.position)
            return a.position < b.position;
        return QString::localeAwareCompare(a.name.toLower(), b.name.toLower()) < 0;
    });
    QList<MacNotesBreadcrumbMenuItem> out;
    for (const Folder &f : siblings) {
        const QString raw = folderRaw(f.id);
        out << MacNotesBreadcrumbMenuItem{raw, f.name, MacNotesBreadcrumbMenuItem::Kind::folder, currentRaw == raw,
                                          MacNotesNavigationLocation{raw, std::nullopt, false}};
    }
    return out;
}

QList<MacNotesBreadcrumbMenuItem> noteMenuItems(const std::vector<Note> &notes, const QString &raw,
                                                const std::optional<QUuid> &currentNoteID,
                                                const std::function<QString(const QString &)> &dailyTitle)
{
    QList<MacNotesBreadcrumbMenuItem> out;
    for (const Note &n : notes) {
        const QString label = n.dailyKey && dailyTitle ? dailyTitle(*n.dailyKey) : noteTitleOrUntitled(n.title);
        out << MacNotesBreadcrumbMenuItem{QStringLiteral("note:") + n.id.toString(QUuid::WithoutBraces).toLower(), label,
                                          MacNotesBreadcrumbMenuItem::Kind::note, currentNoteID == n.id,
                                          MacNotesNavigationLocation{raw, n.id, false}};
    }
    return out;
}

QList<MacNotesBreadcrumbMenuItem> dailyMenuItems(const std::optional<QUuid> &currentNoteID, const std::vector<Note> &notes,
                                                 const std::function<QString(const QString &)> &dailyTitle,
                                                 const std::function<bool(const Note &)> &isDailyNote)
{
    std::vector<Note> daily;
    for (const Note &n : notes) {
        if (int(daily.size()) == dailyMenuLimit)
            break;
        if (isDailyNote ? isDailyNote(n) : n.dailyKey.has_value())
            daily.push_back(n);
    }
    QList<MacNotesBreadcrumbMenuItem> out = noteMenuItems(daily, QStringLiteral("daily"), currentNoteID, dailyTitle);
    out << MacNotesBreadcrumbMenuItem{QStringLiteral("daily.all"), QStringLiteral("All daily notes"),
                                      MacNotesBreadcrumbMenuItem::Kind::allDailyNotes, false,
                                      MacNotesNavigationLocation{QStringLiteral("daily"), std::nullopt, false}};
    return out;
}

} // namespace pacted::NotesBreadcrumbs
