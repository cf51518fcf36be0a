#pragma once

// Where the notes screen is, as the title bar's breadcrumb shows it ("Notes" ›
// folder › sub-folder, or "Notes" › "Daily Notes"), and the menus of places
// each segment offers.

#include "Pacted/AppState/MacShellDestination.h"
#include "PactedKit/Records/AreaCatalog.h"
#include "PactedKit/Records/Folder.h"
#include "PactedKit/Records/Note.h"

#include <QtCore/QList>
#include <QtCore/QString>

#include <functional>
#include <optional>

namespace pacted {

struct MacNotesBreadcrumbSegment {
    QString id;
    QString label;
    QString browserSelectionRaw;
    friend bool operator==(const MacNotesBreadcrumbSegment &, const MacNotesBreadcrumbSegment &) = default;
};

struct MacNotesBreadcrumbMenuItem {
    enum class Kind { folder, collection, note, allDailyNotes };
    QString id;
    QString label;
    Kind kind = Kind::note;
    bool isCurrent = false;
    MacNotesNavigationLocation location;
    friend bool operator==(const MacNotesBreadcrumbMenuItem &, const MacNotesBreadcrumbMenuItem &) = default;
};

namespace NotesBreadcrumbs {

inline constexpr int dailyMenuLimit = 14;

// "folder:" and the folder id in lower case.
QString folderRaw(const QUuid &id);

QList<MacNotesBreadcrumbSegment> segments(const std::optional<QUuid> &folderID, const std::optional<QString> &areaName,
                                          bool isDaily, const QList<Folder> &folders, const std::optional<QString> &tag,
                                          const AreaList &areas = AreaCatalog::defaults());
QList<MacNotesBreadcrumbMenuItem> folderMenuItems(const std::optional<QUuid> &parentID, const QList<Folder> &folders,
                                                  const std::optional<QString> &currentRaw);
// `dailyTitle` names a daily note by its key (for today's date and locale).
QList<MacNotesBreadcrumbMenuItem> noteMenuItems(const std::vector<Note> &notes, const QString &raw,
                                                const std::optional<QUuid> &currentNoteID,
                                                const std::function<QString(const QString &)> &dailyTitle);
// `isDailyNote` is the notes browser's filter for the daily selection (notes with a daily key when none).
QList<MacNotesBreadcrumbMenuItem> dailyMenuItems(const std::optional<QUuid> &currentNoteID, const std::vector<Note> &notes,
                                                 const std::function<QString(const QString &)> &dailyTitle,
                                                 const std::function<bool(const Note &)> &isDailyNote = {});

} // namespace NotesBreadcrumbs

} // namespace pacted
