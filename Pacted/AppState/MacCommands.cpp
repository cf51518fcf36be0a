#include "Pacted/AppState/MacCommands.h"

#include <QtWidgets/QApplication>

#include <cmath>

namespace pacted {

namespace {

using Item = MacCommandItem;

Item item(const QString &title, const QKeySequence &shortcut, bool enabled, std::function<void()> action)
{
    return Item{Item::Kind::action, title, shortcut, enabled, false, std::move(action), {}};
}

QKeySequence keys(QKeyCombination combination) { return QKeySequence(combination); }

constexpr auto Ctrl = Qt::ControlModifier;
constexpr auto Shift = Qt::ShiftModifier;
constexpr auto Alt = Qt::AltModifier;

QList<Item> applicationItems(const MacCommandModels &m, const MacFocusedCommands &f)
{
    MacAppState *state = m.appState;
    const bool signOutAvailable = f.signOut && f.signOut->isAvailable && f.signOut->run;
    return {
        item(QStringLiteral("Check for Updates…"), {}, bool(m.checkForUpdates), m.checkForUpdates),
        Item::separator(),
        item(QStringLiteral("Settings"), keys(Ctrl | Qt::Key_Comma), true,
             [state] { state->setPendingRoute(MacRoute::of(MacRoute::Kind::settings)); }),
        Item::separator(),
        item(QStringLiteral("Sign Out"), {}, signOutAvailable, [run = signOutAvailable ? f.signOut->run : nullptr] {
            if (run)
                run();
        }),
    };
}

QList<Item> fileItems(const MacCommandModels &m, const MacFocusedCommands &f)
{
    MacAppState *state = m.appState;
    const bool onNotes = state->surface() == MacSurface::notes;
    QList<Item> items{
        item(onNotes ? QStringLiteral("New Note") : QStringLiteral("New Capture"), keys(Ctrl | Qt::Key_N), true,
             [state, capture = m.openCapture] {
                 if (state->surface() == MacSurface::notes)
                     state->requestNewNote();
                 else if (capture)
                     capture();
             }),
        item(QStringLiteral("New Note"), keys(Ctrl | Shift | Qt::Key_N), onNotes && !state->newNoteRequestInFlight(),
             [state] { state->requestNewNote(); }),
        Item::separator(),
        item(QStringLiteral("New Goal"), {}, true, [state] { state->requestGoalBuilderRoute(); }),
    };
    if (m.docsEditorEnabled) {
        items << Item::separator();
        const QList<std::pair<QString, QString>> formats{{QStringLiteral("Markdown"), QStringLiteral("markdown")},
                                                         {QStringLiteral("Plain Text"), QStringLiteral("plainText")},
                                                         {QStringLiteral("PDF"), QStringLiteral("pdf")}};
        for (const auto &[label, format] : formats)
            items << item(QStringLiteral("Export Open Document as %1…").arg(label), {}, true,
                          [exporter = m.exportOpenDocument, format] {
                              if (exporter)
                                  exporter(format);
                          });
    }
    items << Item::separator()
          << item(QStringLiteral("Print…"), keys(Ctrl | Qt::Key_P), bool(f.printWholeNote), f.printWholeNote);
    return items;
}

QList<Item> findItems(const MacCommandModels &m, const MacFocusedCommands &f)
{
    MacAppState *state = m.appState;
    const auto noteFind = [&](bool onNotes) {
        return QList<Item>{
            item(QStringLiteral("Find in Note…"), onNotes ? keys(Ctrl | Shift | Qt::Key_F) : keys(Ctrl | Qt::Key_F), true,
                 f.docFind->show),
            item(QStringLiteral("Find Next"), keys(Ctrl | Qt::Key_G), true, f.docFind->next),
            item(QStringLiteral("Find Previous"), keys(Ctrl | Shift | Qt::Key_G), true, f.docFind->previous),
        };
    };
    if (state->surface() == MacSurface::notes) {
        QList<Item> items{item(QStringLiteral("Search Notes…"), keys(Ctrl | Qt::Key_F), true, [state] {
            state->setNotesSearchFocusRequests(state->notesSearchFocusRequests() + 1);
        })};
        if (f.docFind)
            items << noteFind(true);
        return items;
    }
    if (f.tasksQuickFindOpen)
        return {item(QStringLiteral("Quick Find…"), keys(Ctrl | Qt::Key_F), true, f.tasksQuickFindOpen)};
    if (f.docFind)
        return noteFind(false);
    return {item(QStringLiteral("Find…"), keys(Ctrl | Qt::Key_F), true,
                 [state] { MacCommands::raiseFlag(*state, &MacAppState::setShowCommandPalette); })};
}

QList<Item> editItems(const MacCommandModels &m, const MacFocusedCommands &f)
{
    // A selected note exists only on the notes surface.
    const bool selected = m.appState->surface() == MacSurface::notes && m.selectedNoteStarred.has_value();
    QList<Item> items{
        item(selected && *m.selectedNoteStarred ? QStringLiteral("Unstar note") : QStringLiteral("Star note"),
             keys(Ctrl | Qt::Key_D), selected && m.toggleStar, m.toggleStar),
        item(selected && m.selectedNotePinned.value_or(false) ? QStringLiteral("Unpin from sidebar")
                                                               : QStringLiteral("Pin to sidebar"),
             {}, selected && m.togglePin, m.togglePin),
        Item::separator(),
        item(QStringLiteral("Add Link…"), {}, true,
             [add = f.addLinkInFocusedNote] {
                 if (!add || !add())
                     QApplication::beep();
             }),
        Item::separator(),
    };
    if (f.notesSearchOpen)
        items << item(QStringLiteral("Search Notes by Meaning…"), keys(Ctrl | Shift | Qt::Key_K), true, f.notesSearchOpen);
    items << findItems(m, f);
    return items;
}

QList<Item> viewItems(const MacCommandModels &m, const MacFocusedCommands &f)
{
    MacAppState *state = m.appState;
    const bool open = f.sidebar && f.sidebar->committedOpen;
    const bool canZoom = MacCommands::canZoomCalendar(*state);
    const auto zoom = [state, allowed = m.calendarAllowedForAccount](int step) {
        return [state, allowed, step] { MacCommands::zoomCalendar(*state, step, allowed); };
    };
    return {
        item(open ? QStringLiteral("Hide Sidebar") : QStringLiteral("Show Sidebar"), keys(Ctrl | Alt | Qt::Key_S),
             f.sidebar && f.sidebar->toggle, f.sidebar ? f.sidebar->toggle : nullptr),
        Item::separator(),
        item(QStringLiteral("Zoom In Calendar"), keys(Ctrl | Qt::Key_Equal), canZoom, zoom(1)),
        item(QStringLiteral("Zoom In Calendar"), keys(Ctrl | Qt::Key_Plus), canZoom, zoom(1)),
        item(QStringLiteral("Zoom Out Calendar"), keys(Ctrl | Qt::Key_Minus), canZoom, zoom(-1)),
        item(QStringLiteral("Calendar Actual Size"), keys(Ctrl | Qt::Key_0), canZoom, zoom(0)),
    };
}

QList<Item> goItems(const MacCommandModels &m, const MacFocusedCommands &f)
{
    MacAppState *state = m.appState;
    QList<Item> items{item(QStringLiteral("Ask Pacted…"), {}, true, [state] {
        state->setPendingAssistantEntry(MacAssistantEntryRequest{});
        MacCommands::raiseFlag(*state, &MacAppState::setShowCommandPalette);
    })};
    if (m.habitBuilderEnabled) {
        const bool habitsOpen = !state->appConfiguration().isGateOff(ModuleGate::habits);
        items << item(QStringLiteral("Build a habit with Pacted…"), {}, habitsOpen, [state] {
            MacAssistantEntryRequest request;
            request.seed = MacCommands::helpBuildHabitSeed;
            request.entryPoint = MacAssistantEntryPoint::habitBuilder;
            request.habitBuilderJourney = HabitBuilderJourney{QUuid::createUuid(), HabitBuilderDoorway::appMenu, {}};
            state->setPendingAssistantEntry(request);
            MacCommands::raiseFlag(*state, &MacAppState::setShowCommandPalette);
        });
    }
    items << Item::separator()
          << item(QStringLiteral("Command Palette"), keys(Ctrl | Qt::Key_K), true,
                  [state, add = f.addLinkInFocusedNote] {
                      // In a note being edited Ctrl+K means "link".
                      if (add && add())
                          return;
                      state->setShowCommandPalette(!state->showCommandPalette());
                  })
          << Item::separator()
          << item(QStringLiteral("Back"), keys(Ctrl | Qt::Key_BracketLeft), state->canGoBack(),
                  [state] { state->navigateBack(); })
          << item(QStringLiteral("Forward"), keys(Ctrl | Qt::Key_BracketRight), state->canGoForward(),
                  [state] { state->traverseForward(false); })
          << Item::separator();
    int position = 0;
    for (MacSurface surface : state->visibleSurfaces()) {
        ++position;
        const QKeySequence shortcut = position <= 9 ? keys(Ctrl | Qt::Key(Qt::Key_0 + position)) : QKeySequence();
        items << item(MacSurfaces::title(surface), shortcut, true,
                      [state, surface] { state->setPendingRoute(routeOfSurface(surface)); });
    }
    items << Item::separator() << item(QStringLiteral("Settings"), {}, true, [state] {
        state->setPendingRoute(MacRoute::of(MacRoute::Kind::settings));
    });
    return items;
}

QList<Item> focusItems(const MacCommandModels &m)
{
    const MacFocusMenuState focus = m.focus.value_or(MacFocusMenuState{});
    const bool known = m.focus.has_value();
    return {
        item(QStringLiteral("Focus Timer Controls"), keys(Ctrl | Alt | Shift | Qt::Key_F),
             known && (focus.isActive || focus.completionJustSaved) && m.showFocusControls, m.showFocusControls),
        item(focus.primaryTitle(), keys(Ctrl | Alt | Qt::Key_F),
             known && !focus.completionJustSaved && m.focusPrimaryAction, m.focusPrimaryAction),
        item(QStringLiteral("Stop Focus"), keys(Ctrl | Alt | Qt::Key_E),
             known && focus.isActive && !focus.isCompleting && m.stopFocus, m.stopFocus),
        Item::separator(),
        item(QStringLiteral("Keep Next Habit"), keys(Ctrl | Alt | Qt::Key_K), true,
             [state = m.appState, keep = m.keepNextHabit] {
                 if (state->appConfiguration().isGateOff(ModuleGate::habits)) {
                     state->setPendingRoute(MacRoute::of(MacRoute::Kind::habitsModuleOff));
                     return;
                 }
                 if (keep)
                     keep();
             }),
    };
}

QList<Item> helpItems(const MacCommandModels &m)
{
    MacAppState *state = m.appState;
    return {
        item(QStringLiteral("Pacted Keyboard Shortcuts"), keys(Ctrl | Qt::Key_Slash), true,
             [state] { MacCommands::raiseFlag(*state, &MacAppState::setShowShortcuts); }),
        item(QStringLiteral("Connect Pacted to your AI…"), {}, true,
             [state] { MacCommands::raiseFlag(*state, &MacAppState::setShowMCPSetup); }),
    };
}

} // namespace

QString MacFocusMenuState::primaryTitle() const
{
    if (completionJustSaved)
        return QStringLiteral("Saved");
    if (!isActive)
        return QStringLiteral("Start Focus");
    if (isCompleting)
        return QStringLiteral("Saving Focus…");
    if (completionNeedsRetry)
        return QStringLiteral("Retry Save");
    if (paused)
        return QStringLiteral("Resume Focus");
    return QStringLiteral("Pause Focus");
}

namespace MacCommands {

QList<MacCommandMenu> menus(const MacCommandModels &models, const MacFocusedCommands &focused)
{
    Q_ASSERT(models.appState);
    return {
        {QStringLiteral("Pacted"), applicationItems(models, focused)},
        {QStringLiteral("File"), fileItems(models, focused)},
        {QStringLiteral("Edit"), editItems(models, focused)},
        {QStringLiteral("View"), viewItems(models, focused)},
        {QStringLiteral("Go"), goItems(models, focused)},
        {QStringLiteral("Focus"), focusItems(models)},
        {QStringLiteral("Help"), helpItems(models)},
    };
}

void raiseFlag(MacAppState &state, void (MacAppState::*setter)(const bool &)) { (state.*setter)(true); }

bool canZoomCalendar(const MacAppState &state)
{
    return state.surface() == MacSurface::plan && state.calendarHourAxisVisible()
           && !state.appConfiguration().isGateOff(ModuleGate::calendar);
}

void zoomCalendar(MacAppState &state, int step, const std::function<bool()> &calendarAllowedForAccount)
{
    if (!canZoomCalendar(state) || !calendarAllowedForAccount || !calendarAllowedForAccount())
        return;
    double next = step == 0 ? 52.0 : state.planHourDensity() + 8.0 * step;
    if (std::isnan(next) || next < MacAppState::minimumPlanHourDensity)
        next = MacAppState::minimumPlanHourDensity;
    if (next >= MacAppState::maximumPlanHourDensity)
        next = MacAppState::maximumPlanHourDensity;
    state.setPlanHourDensity(next);
}

} // namespace MacCommands

} // namespace pacted
