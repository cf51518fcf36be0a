#pragma once

// The navigation values the app passes around: which surface of the main window
// is shown, where a link or command wants to go, and the pacted:// grammar that
// turns a link into a route.
//
//   pacted://today            pacted://note/<UUID>      pacted://goal/new
//   pacted://capture?src=x    pacted://focus/start      pacted://task/<UUID>

#include "PactedKit/ServiceAPI/CaptureRouteTypes.h"

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QUrl>
#include <QtCore/QUuid>

#include <optional>

namespace pacted {

enum class MacSurface { today, plan, notes, goals, focus, habits, fuel, settings };

namespace MacSurfaces {
QString rawValue(MacSurface surface);
std::optional<MacSurface> fromRaw(const QString &raw);
QString title(MacSurface surface);
const QList<MacSurface> &all();
// today, focus, plan, notes, goals, habits, fuel (no settings).
const QList<MacSurface> &navigationOrder();
} // namespace MacSurfaces

struct StarterCaptureOrigin {
    QUuid taskID;
    QString stepID;
    friend bool operator==(const StarterCaptureOrigin &, const StarterCaptureOrigin &) = default;
};

struct MacRoute {
    enum class Kind {
        capture,
        note,
        goal,
        task,
        event,
        today,
        calendar,
        notes,
        goals,
        tasks,
        habits,
        body,
        settings,
        mealLog,
        bodyModuleOff,
        focusStart,
        completeHabit,
        habitsModuleOff,
        goalBuilder,
    };

    Kind kind = Kind::today;
    QUuid id;                             // note, goal, task, event
    std::optional<QString> seedText;      // capture
    std::optional<CaptureKind> captureKind;
    std::optional<StarterCaptureOrigin> starterOrigin;

    static MacRoute of(Kind kind) { return MacRoute{kind, {}, {}, {}, {}}; }
    static MacRoute withID(Kind kind, const QUuid &id) { return MacRoute{kind, id, {}, {}, {}}; }

    friend bool operator==(const MacRoute &, const MacRoute &) = default;
};

// The route of a pacted:// link, or none; reads only the URL.
std::optional<MacRoute> routeFromURL(const QUrl &url);

} // namespace pacted
